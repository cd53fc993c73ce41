#pragma once
// The animator of the humanoid rig. Each frame, after routines and before the
// late-frame callbacks, it poses the bones below its object from its
// parameters and works out the root motion of the frame.
//
// Parameters: float "Speed" (0 stand, 1 walk, 2 run, blended in between) and
// bool "dance" (crossfades into the dance and back). Names nobody declared are
// ignored with a warning.
//
// Root motion: the clips move the body forward (1.4 m/s walking at playback
// speed 1). The animator calls onAnimatorMove() on the other enabled
// components of its object, which read deltaPosition()/deltaRotation() and
// move the object themselves. A component that derives from RootMotionHandler
// claims the root motion: the animator then never moves the object. Otherwise,
// with applyRootMotion set, the animator moves the object itself.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/clips.h"
#include "engine/animation/rig.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace qv {

class World;

// Marks a component that moves its object from the animator's root motion.
// Its onAnimatorMove() override also overrides Component::onAnimatorMove().
class RootMotionHandler {
 public:
  virtual ~RootMotionHandler() = default;
  virtual void onAnimatorMove() = 0;
};

enum class AnimatorState { Locomotion, Dance };

class Animator final : public Component {
 public:
  static constexpr const char* speedParameter = "Speed";
  static constexpr const char* danceParameter = "dance";
  static constexpr float crossFadeSeconds = 0.25f;

  // Playback speed: scales clip time and root motion. Below 0 or not finite
  // counts as 0.
  float speed = 1;
  bool applyRootMotion = false;
  // Create the humanoid rig under the object when it awakes (bones that are
  // already there are kept). Templates whose fields refer to bones carry the
  // bones as data instead (rigDocument()), since references resolve first.
  bool createRig = false;

  void awake() override;

  // ---- parameters ----
  void setFloat(const std::string& name, float value);
  float getFloat(const std::string& name) const;  // 0 for unknown names
  void setBool(const std::string& name, bool value);
  bool getBool(const std::string& name) const;  // false for unknown names
  bool hasParameter(const std::string& name) const;
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, bool>& bools() const { return bools_; }

  // ---- state ----
  // Where the machine is, or is heading while a crossfade runs.
  AnimatorState state() const;
  // How far the crossfade into the dance has gone, 0..1.
  float danceWeight() const { return danceWeight_; }
  // The name of the clip with the most weight in the last pose ("Stand",
  // "Walk", "Run", "Dance").
  const std::string& currentClip() const { return currentClip_; }

  // ---- root motion of the last animation step, in world space ----
  Vec3 deltaPosition() const { return deltaPosition_; }
  Quat deltaRotation() const { return deltaRotation_; }
  Vec3 velocity() const { return velocity_; }  // deltaPosition / frame time

  // ---- rig ----
  // A bone found below the object by name when the animator awoke or first
  // ran (null if absent). Bones rest with no rotation: each step sets their
  // whole local rotation, and moves the hips from where they were found.
  SceneObject* bone(Bone b) const;
  SceneObject* head() const { return bone(Bone::Head); }
  // Looks the bones up again (after bones were added or replaced).
  void rebind() const;

  // One animation step of dt seconds of game time; the world's animation
  // phase calls it. Does nothing while the component is not active.
  void step(float dt);

 private:
  float effectiveSpeed() const;
  void warnUnknown(const std::string& name, const char* kind) const;
  Pose samplePose(float speedParameter, float& forwardSpeed);
  Quat boneRotation(std::size_t bone, Vec3 angles);
  void deliverRootMotion();

  std::map<std::string, float> floats_{{speedParameter, 0.0f}};
  std::map<std::string, bool> bools_{{danceParameter, false}};
  // The two that every step reads; map entries stay where they are.
  float* speedValue_ = &floats_[speedParameter];
  bool* danceValue_ = &bools_[danceParameter];
  mutable std::set<std::string> warned_;

  mutable std::array<Ref<SceneObject>, boneCount> bones_{};
  mutable Vec3 hipsRest_;
  mutable bool bound_ = false;

  float gaitPhase_ = 0;     // shared by walk and run, so their feet agree
  float breathPhase_ = 0;
  float dancePhase_ = 0;
  float danceWeight_ = 0;
  std::string currentClip_ = "Stand";

  Vec3 deltaPosition_;
  Quat deltaRotation_;
  Vec3 velocity_;
  struct LastRotation {
    Vec3 angles;
    Quat rotation;
    bool valid = false;
  };
  std::array<LastRotation, boneCount> lastRotations_{};
  // Who heard the last root motion, and the storage for the next list.
  struct Receiver {
    Ref<Component> component;
    bool claims = false;  // a RootMotionHandler
  };
  std::vector<Receiver> receivers_, spareReceivers_;
};

// How a world's animators pose their rigs. Plain settings: reading them
// creates nothing, so a world can be told before its animation system exists
// (whose creation places its frame hook).
struct AnimationSettings {
  // Whether arms and legs are posed: a world that nobody draws may turn them
  // off (the headless clients of a simulation). Hips, spine and head are
  // posed either way: game code reads where the head faces, which hangs on
  // the other two. Limbs left unposed keep their rotation until posing resumes.
  bool limbsPosed = true;
  static AnimationSettings& of(World& world);
};

// The world's animators, stepped in creation order at FramePhase::Animation.
class AnimationSystem {
 public:
  explicit AnimationSystem(World& world);
  ~AnimationSystem();
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;
  static AnimationSystem& of(World& world);
  void add(Animator& animator);
  void step();
  size_t animatorCount() const { return animators_.size(); }

 private:
  World& world_;
  std::vector<Ref<Animator>> animators_;
  int hook_ = 0;
};

}  // namespace qv

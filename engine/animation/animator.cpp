/*
 * Turns a speed value and a dance flag into bone rotations and root motion, once per frame for
 * each live animator of a world. AnimationSystem hooks the animation phase and calls step(), which
 * advances the dance weight and the clip phases, blends the clips in samplePose(), writes the
 * bones and then hands the movement to deliverRootMotion(). That order matters: the pose depends
 * on the phases just advanced, and callbacks read the deltas just stored. Animators join the
 * system in awake() and are held by weak references, so destroyed ones drop out by themselves.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

namespace qv {

namespace {

// Taking the floor rather than truncating brings negative phases into the cycle too: 1.25 becomes
// 0.25 and -0.25 becomes 0.75.
float wrapPhase(float phase) { return phase - std::floor(phase); }

}  // namespace

// ---------------------------------------------------------------- Animator

void Animator::awake() {
  // The rig has to exist before rebind(), which marks the animator bound even when it finds no
  // bones.
  if (createRig) buildRig(object());
  rebind();
  AnimationSystem::of(world()).add(*this);
}

// The set is shared by both kinds, so a name reported as a missing float stays silent when later
// used as a bool.
void Animator::warnUnknown(const std::string& name, const char* kind) const {
  // Once per name: game code sets parameters every frame.
  if (!warned_.insert(name).second) return;
  world().log().warning("Animator has no " + std::string(kind) + " parameter \"" + name + "\"",
                        object().name());
}

void Animator::setFloat(const std::string& name, float value) {
  auto it = floats_.find(name);
  if (it == floats_.end()) return warnUnknown(name, "float");
  // The old value stays in force; a NaN let through could enter the gait phase, which builds on
  // itself and would never recover.
  if (!std::isfinite(value)) {
    world().log().warning("Animator parameter \"" + name + "\" ignores a value that is not finite",
                          object().name());
    return;
  }
  it->second = value;
}

float Animator::getFloat(const std::string& name) const {
  auto it = floats_.find(name);
  if (it == floats_.end()) {
    warnUnknown(name, "float");
    return 0;
  }
  return it->second;
}

void Animator::setBool(const std::string& name, bool value) {
  auto it = bools_.find(name);
  if (it == bools_.end()) return warnUnknown(name, "bool");
  it->second = value;
}

bool Animator::getBool(const std::string& name) const {
  auto it = bools_.find(name);
  if (it == bools_.end()) {
    warnUnknown(name, "bool");
    return false;
  }
  return it->second;
}

bool Animator::hasParameter(const std::string& name) const {
  return floats_.count(name) != 0 || bools_.count(name) != 0;
}

AnimatorState Animator::state() const {
  // Follows the flag, not the weight, so it changes as soon as the flag is set. The entry exists
  // from construction and nothing here erases it, so at() finds it.
  return bools_.at(danceParameter) ? AnimatorState::Dance : AnimatorState::Locomotion;
}

float Animator::effectiveSpeed() const { return std::isfinite(speed) && speed > 0 ? speed : 0.0f; }

void Animator::rebind() const {
  for (std::size_t i = 0; i < boneCount; ++i)
    bones_[i] = findDescendant(object(), humanoidBones()[i].name);
  // Whatever position the hips have at this moment becomes the rest that step() adds each pose's
  // offset to.
  if (SceneObject* hips = bones_[std::size_t(Bone::Hips)].get()) hipsRest_ = hips->localPosition();
  bound_ = true;
}

SceneObject* Animator::bone(Bone b) const {
  if (!bound_) rebind();
  return bones_[std::size_t(b)].get();
}

Pose Animator::samplePose(float speedValue, float& forwardSpeed) {
  // The "Speed" blend: stand -> walk over 0..1, walk -> run over 1..2.
  const float s = clamp(speedValue, 0.0f, 2.0f);
  const float stand = s <= 1 ? 1 - s : 0;
  const float walk = s <= 1 ? s : 2 - s;
  const float run = s <= 1 ? 0 : s - 1;
  const float locomotion = 1 - danceWeight_;

  Pose pose;
  if (stand > 0) pose.accumulate(standClip().sample(breathPhase_), stand * locomotion);
  if (walk > 0) pose.accumulate(walkClip().sample(gaitPhase_), walk * locomotion);
  if (run > 0) pose.accumulate(runClip().sample(gaitPhase_), run * locomotion);
  if (danceWeight_ > 0) pose.accumulate(danceClip().sample(dancePhase_), danceWeight_);
  forwardSpeed = (walk * walkClip().forwardSpeed + run * runClip().forwardSpeed) * locomotion;

  const std::pair<float, const Clip*> weights[] = {{stand * locomotion, &standClip()},
                                                   {walk * locomotion, &walkClip()},
                                                   {run * locomotion, &runClip()},
                                                   {danceWeight_, &danceClip()}};
  // Only a strictly greater weight replaces the best, so a tie goes to the earlier entry: walk and
  // run at 0.375 each report the walk.
  const std::pair<float, const Clip*>* best = &weights[0];
  for (const auto& w : weights)
    if (w.first > best->first) best = &w;
  currentClip_.assign(best->second->name);
  return pose;
}

void Animator::step(float dt) {
  if (!isActiveAndEnabled()) return;
  if (!bound_) rebind();
  const float clipTime = dt * effectiveSpeed();
  const float speedValue = *speedValue_;
  const bool dancing = *danceValue_;

  // At playback speed 1 a 1/60 s frame moves the weight by about 0.067, so a full fade takes about
  // 15 frames; at speed 0 it stands still.
  danceWeight_ = moveTowards(danceWeight_, dancing ? 1.0f : 0.0f, clipTime / crossFadeSeconds);
  if (danceWeight_ <= 0) dancePhase_ = 0;  // the dance starts from its beginning
  else dancePhase_ = wrapPhase(dancePhase_ + clipTime / danceClip().cycleSeconds);
  const float s = clamp(speedValue, 0.0f, 2.0f);
  // While standing the gait phase is kept, so walking resumes where the stride stopped.
  if (s > 0) {
    // Between walk and run the cycle length is blended as the poses are: speed 1.5 uses the mean
    // of both.
    const float cycle = s <= 1 ? walkClip().cycleSeconds
                               : lerp(walkClip().cycleSeconds, runClip().cycleSeconds, s - 1);
    gaitPhase_ = wrapPhase(gaitPhase_ + clipTime / cycle);
  }
  breathPhase_ = wrapPhase(breathPhase_ + clipTime / standClip().cycleSeconds);

  float forwardSpeed = 0;
  const Pose pose = samplePose(speedValue, forwardSpeed);
  // The rig lists hips, spine and head first, then the limbs.
  const std::size_t posed = AnimationSettings::of(world()).limbsPosed ? boneCount : firstLimbBone;
  for (std::size_t i = 0; i < posed; ++i) {
    SceneObject* b = bones_[i].get();
    if (!b) continue;
    b->setLocalRotation(boneRotation(i, pose.rotation[i]));
    if (Bone(i) == Bone::Hips) b->setLocalPosition(hipsRest_ + pose.hipsOffset);
  }

  deltaPosition_ = object().rotation() * Vec3(0, 0, forwardSpeed * clipTime);
  deltaRotation_ = Quat::identity();
  // Divided by frame time, not clip time, so playback speed shows in it: a 1.4 m/s walk at speed 2
  // reports 2.8 m/s. A zero-length frame would otherwise divide by zero.
  velocity_ = dt > 0 ? deltaPosition_ / dt : Vec3::zero();
  deliverRootMotion();
}

Quat Animator::boneRotation(std::size_t bone, Vec3 angles) {
  // Elbows and knees hold their angle for much of a cycle: the same angles,
  // bit for bit (a zero's sign included), make the same rotation.
  LastRotation& last = lastRotations_[bone];
  // The valid flag keeps a never-filled entry from matching angles that are all zero.
  if (!last.valid || std::memcmp(&last.angles, &angles, sizeof(Vec3)) != 0) last = {angles, euler(angles), true};
  return last.rotation;
}

void Animator::deliverRootMotion() {
  // Collected first: a callback may add or remove components. Only classes
  // that override onAnimatorMove() can receive it or claim the root motion;
  // whether one claims it is known from the last frame while it lives.
  std::vector<Receiver> receivers = std::move(spareReceivers_);
  receivers.clear();
  bool claimed = false;
  for (const auto& c : object().components()) {
    if (c.get() == this || c->destroyPending() || !c->overrides(kAnimatorMoveCallback)) continue;
    auto known = std::find_if(receivers_.begin(), receivers_.end(),
                              [&c](const Receiver& r) { return r.component.get() == c.get(); });
    // The cast is paid only for a component that was not in the last frame's list.
    bool claims = known != receivers_.end() ? known->claims : dynamic_cast<RootMotionHandler*>(c.get()) != nullptr;
    // Counted before the started and enabled checks below, so a disabled handler still keeps the
    // animator from moving the object.
    claimed = claimed || claims;
    receivers.push_back({Ref<Component>(c.get()), claims});
  }
  // The old list is given up only after the search above is done with it; the two vectors trade
  // places so their storage is reused.
  spareReceivers_ = std::move(receivers_);
  receivers_ = std::move(receivers);
  // Each receiver is checked again right before its call, since an earlier callback may have
  // destroyed or disabled it.
  for (size_t i = 0; i < receivers_.size(); ++i)
    if (Component* c = receivers_[i].component.get(); c && c->started() && c->isActiveAndEnabled())
      c->onAnimatorMove();

  // The animator's own state is asked again because a callback may have switched it off.
  if (!claimed && applyRootMotion && isActiveAndEnabled()) {
    SceneObject& o = object();
    o.setPositionAndRotation(o.position() + deltaPosition_, deltaRotation_ * o.rotation());
  }
}

// ---------------------------------------------------------------- AnimationSystem

AnimationSystem::AnimationSystem(World& world) : world_(world) {
  hook_ = world_.addHook(FramePhase::Animation, [this](World&) { step(); });
}

// The hook's lambda captures this, so it must not outlive the system.
AnimationSystem::~AnimationSystem() { world_.removeHook(hook_); }

AnimationSystem& AnimationSystem::of(World& world) { return world.state<AnimationSystem>(); }

AnimationSettings& AnimationSettings::of(World& world) { return world.state<AnimationSettings>(); }

void AnimationSystem::add(Animator& animator) { animators_.emplace_back(&animator); }

void AnimationSystem::step() {
  const float dt = world_.time().deltaTime;
  // By index: an animator created during a step joins at the next frame.
  const size_t count = animators_.size();
  for (size_t i = 0; i < count; ++i)
    if (Animator* a = animators_[i].get()) a->step(dt);
  // Removal waits until the loop is over, so indices stay valid during it, and it keeps the
  // creation order.
  std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
}

}  // namespace qv

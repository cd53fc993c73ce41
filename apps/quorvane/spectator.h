#pragma once
// The onlooker's camera in a world it shows: flown freely (W A S D or the
// arrows, the mouse looks while a button is held, Shift is faster) or
// following one player from behind (the shown client's own player, which
// has no body on its own screen, through its eyes); Tab cycles free, the traitor, the
// security. It is no input source of that world: its keys come from the
// window's events, so the players there never see them. The world draws
// through it while the station is shown; other scenes draw through their own
// cameras.
#include <string>

#include "engine/core/ref.h"
#include "engine/math/types.h"

union SDL_Event;

namespace qv {
class Camera;
class SceneObject;
class World;
}  // namespace qv

enum class SpectatorMode { Free, FollowTraitor, FollowSecurity };
const char* spectatorModeName(SpectatorMode mode);

class Spectator {
 public:
  static constexpr float flySpeed = 5;       // metres a second
  static constexpr float fastFactor = 3;     // with Shift
  static constexpr float lookDegreesPerPixel = 0.15f;
  static constexpr float followDistance = 3.5f, followHeight = 2.2f;

  explicit Spectator(qv::World& world);
  ~Spectator();
  Spectator(const Spectator&) = delete;
  Spectator& operator=(const Spectator&) = delete;

  // Takes one window event (keys, mouse buttons and motion).
  void handle(const SDL_Event& event);
  // Free, then each player, then free again.
  void cycle();
  SpectatorMode mode() const { return mode_; }
  // The player being followed, or null (free, or that player is not there).
  qv::SceneObject* followed() const;
  qv::Camera* camera() const { return camera_.get(); }

 private:
  struct Keys {
    bool forward = false, back = false, left = false, right = false, fast = false;
    bool looking = false;
    qv::Vec2 look;  // pixels moved while looking, since the last frame
  };
  void setKey(int scancode, bool down);
  // After the players' late frame, before the draw.
  void update(float dt);
  void fly(qv::SceneObject& eye, float dt);
  void follow(qv::SceneObject& eye, const qv::SceneObject& player, float dt);
  // The free view's angles taken from where the camera looks now.
  void takeAngles(const qv::SceneObject& eye);

  qv::World& world_;
  qv::Ref<qv::Camera> camera_;
  int hook_ = 0;
  SpectatorMode mode_ = SpectatorMode::Free;
  Keys keys_;
  float yaw_ = 0, pitch_ = 0;
  bool placed_ = false;  // put at the security's spawn the first time the station shows
};

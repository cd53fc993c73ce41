/*
 * Moves a camera of its own through a world that others play in, and has the render system draw
 * through it. Window events only change the mode and the key state; the camera itself moves in a
 * hook at the Send phase of the world's frame. While the station is shown, that hook reads the
 * state, follows a player or flies free, then clears the mouse travel. Yaw and pitch steer free
 * flight alone, so they are read back from the camera when following ends.
 */
#include "apps/quorvane/spectator.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/backend/render_system.h"
#include "engine/render/renderers.h"
#include "src/core/network_messages.h"
#include "src/interaction/spieler_interakt.h"
#include "src/match/spieler_network_setup.h"

namespace {

constexpr float kEyeHeight = 1.5f;   // where a followed player is looked at
constexpr float kFollowRate = 6;     // how fast the follower closes in, per second
constexpr const char* kSecuritySpawn = "kapSpawn";

// The players in the world by role, once the roles are given out.
qv::SceneObject* playerOf(qv::World& world, bool traitor) {
  std::vector<Interaktion::SpielerInterakt*> players = world.findComponents<Interaktion::SpielerInterakt>();
  bool rolesGiven = std::any_of(players.begin(), players.end(), [](auto* p) { return p->istSaboteur; });
  // Until one player has istSaboteur set, everyone would pass for the security, so neither role is
  // answered before that.
  if (!rolesGiven) return nullptr;
  for (Interaktion::SpielerInterakt* p : players)
    if (p->istSaboteur == traitor) return &p->object();
  return nullptr;
}

}  // namespace

const char* spectatorModeName(SpectatorMode mode) {
  switch (mode) {
    case SpectatorMode::FollowTraitor: return "following the traitor";
    case SpectatorMode::FollowSecurity: return "following the security";
    case SpectatorMode::Free: break;
  }
  return "free camera";
}

Spectator::Spectator(qv::World& world) : world_(world) {
  qv::SceneObject* eye = world.createObject("SpectatorCamera");
  world.dontDestroyOnLoad(eye);
  auto* camera = eye->addComponent<qv::Camera>();
  // Never one of the world's own cameras: the render system draws through it.
  camera->setEnabled(false);
  camera_ = camera;
  // The hook keeps a bare this pointer, so the destructor must remove it, and the world has to
  // outlive the spectator.
  hook_ = world.addHook(qv::FramePhase::Send, [this](qv::World& w) { update(float(w.time().deltaTime)); });
}

Spectator::~Spectator() {
  // The hook goes first, so no later frame asks to draw through the camera; the render system then
  // lets go of it before its object is destroyed.
  world_.removeHook(hook_);
  qv::RenderSystem::of(world_).drawThrough(nullptr);
  if (qv::Camera* camera = camera_.get()) world_.destroyImmediate(&camera->object());
}

void Spectator::cycle() {
  mode_ = mode_ == SpectatorMode::Free          ? SpectatorMode::FollowTraitor
          : mode_ == SpectatorMode::FollowTraitor ? SpectatorMode::FollowSecurity
                                                  : SpectatorMode::Free;
  // Free flight goes on from the view that following left; with the old angles the picture would
  // jump on the first free frame.
  if (mode_ == SpectatorMode::Free && camera_) takeAngles(camera_->object());
}

qv::SceneObject* Spectator::followed() const {
  if (mode_ == SpectatorMode::Free) return nullptr;
  return playerOf(world_, mode_ == SpectatorMode::FollowTraitor);
}

void Spectator::setKey(int scancode, bool down) {
  // Scancodes stand for key positions, so W A S D keeps its shape on layouts that print other
  // letters there.
  switch (scancode) {
    case SDL_SCANCODE_W: case SDL_SCANCODE_UP: keys_.forward = down; break;
    case SDL_SCANCODE_S: case SDL_SCANCODE_DOWN: keys_.back = down; break;
    case SDL_SCANCODE_A: case SDL_SCANCODE_LEFT: keys_.left = down; break;
    case SDL_SCANCODE_D: case SDL_SCANCODE_RIGHT: keys_.right = down; break;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: keys_.fast = down; break;
    default: break;
  }
}

void Spectator::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
      if (e.key.keysym.scancode == SDL_SCANCODE_TAB) {
        // Repeats are dropped, so holding Tab changes the view once.
        if (!e.key.repeat) cycle();
        break;
      }
      setKey(e.key.keysym.scancode, true);
      break;
    case SDL_KEYUP: setKey(e.key.keysym.scancode, false); break;
    case SDL_MOUSEBUTTONDOWN: keys_.looking = true; break;
    // Looking lasts until the last button is up. The released button is masked out of the held
    // ones: with left and right down, letting go of right still leaves the left bit set.
    case SDL_MOUSEBUTTONUP: keys_.looking = (SDL_GetMouseState(nullptr, nullptr) & ~SDL_BUTTON(e.button.button)) != 0; break;
    case SDL_MOUSEMOTION:
      // Several motions can arrive before one update, so they add up: 4 and then 6 pixels make 10,
      // a turn of 1.5 degrees.
      if (keys_.looking) keys_.look = keys_.look + qv::Vec2{float(e.motion.xrel), float(e.motion.yrel)};
      break;
    case SDL_WINDOWEVENT:
      // Keys let go outside the window never come back up.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_ = Keys{};
      break;
    default: break;
  }
}

void Spectator::takeAngles(const qv::SceneObject& eye) {
  // Gives the angles in the form fly passes to euler: a forward of (1, 0, 0) is yaw 90, pitch 0,
  // and looking up is a negative pitch. The clamp stops a rounding error just past 1 from turning
  // asin into NaN.
  qv::Vec3 f = eye.forward();
  yaw_ = std::atan2(f.x, f.z) * 180 / 3.14159265f;
  pitch_ = -std::asin(std::clamp(f.y, -1.0f, 1.0f)) * 180 / 3.14159265f;
}

void Spectator::update(float dt) {
  qv::Camera* camera = camera_.get();
  if (!camera) return;
  qv::RenderSystem& render = qv::RenderSystem::of(world_);
  bool station = world_.scenes().activeName() == NetworkMessages::StationScene;
  // Set again on each update, so a scene change needs no handling of its own; null gives the
  // drawing back to the world's cameras.
  render.drawThrough(station ? camera : nullptr);
  if (!station) return;
  qv::SceneObject& eye = camera->object();
  // placed_ is not reset, so a station loaded again keeps the eye where it last was, with the lens
  // settings copied here.
  if (!placed_) {
    // The first view: the security's spawn, with the look of the scene's own camera.
    placed_ = true;
    if (qv::Camera* scene = qv::Camera::main(world_)) {
      camera->fieldOfView = scene->fieldOfView;
      camera->clearFlags = scene->clearFlags;
      camera->backgroundColor = scene->backgroundColor;
      camera->nearClipPlane = scene->nearClipPlane;
      camera->farClipPlane = scene->farClipPlane;
    }
    qv::SceneObject* spawn = world_.find(kSecuritySpawn);
    eye.setPositionAndRotation((spawn ? spawn->position() : qv::Vec3{}) + qv::Vec3{0, followHeight, 0},
                               spawn ? spawn->rotation() : qv::Quat{});
    takeAngles(eye);
  }
  // A follow mode whose player is missing, as before the roles are given out, flies by the keys
  // until there is one.
  if (qv::SceneObject* player = followed()) follow(eye, *player, dt);
  else fly(eye, dt);
  keys_.look = {};
}

void Spectator::fly(qv::SceneObject& eye, float dt) {
  yaw_ = std::fmod(yaw_ + keys_.look.x * lookDegreesPerPixel, 360.0f);
  // Stopping at 89 degrees keeps the view from tipping over the vertical: 80 plus 100 pixels of
  // travel would be 95 and becomes 89.
  pitch_ = std::clamp(pitch_ + keys_.look.y * lookDegreesPerPixel, -89.0f, 89.0f);
  qv::Quat rotation = qv::euler(pitch_, yaw_, 0);
  // Opposite keys cancel out, as the flags subtract to 0. The sum is normalised below so that
  // forward and right together, 1.41 long, fly no faster than one key.
  qv::Vec3 move = qv::forward(rotation) * float(keys_.forward - keys_.back) +
                  qv::right(rotation) * float(keys_.right - keys_.left);
  float speed = flySpeed * (keys_.fast ? fastFactor : 1);
  eye.setPositionAndRotation(eye.position() + qv::normalized(move) * (speed * dt), rotation);
}

void Spectator::follow(qv::SceneObject& eye, const qv::SceneObject& player, float dt) {
  // The shown client's own player has no body on its screen: look through its eyes.
  if (&player == SpielerNetworkSetup::meinPlayer(world_)) {
    // The player's own view is copied outright, without easing. While it has no camera, the view
    // from behind serves.
    if (auto* setup = player.getComponent<SpielerNetworkSetup>(); setup && setup->PlayerCamera()) {
      const qv::SceneObject& own = setup->PlayerCamera()->object();
      eye.setPositionAndRotation(own.position(), own.rotation());
      return;
    }
  }
  qv::Vec3 heading = qv::normalized(qv::projectOnPlane(player.forward(), qv::Vec3::up()));
  // A player facing straight up or down has no level heading; the world's forward stands in, so
  // the camera still keeps its distance.
  if (heading == qv::Vec3{}) heading = qv::Vec3::forward();
  qv::Vec3 target = player.position() + qv::Vec3{0, kEyeHeight, 0};
  qv::Vec3 wanted = player.position() - heading * followDistance + qv::Vec3{0, followHeight, 0};
  // The share of the gap closed depends on dt, so the pace is the same at any frame rate: about
  // 0.095 in 1/60 s, and two such steps equal one of 1/30 s.
  qv::Vec3 at = qv::lerp(eye.position(), wanted, 1 - std::exp(-kFollowRate * dt));
  // Only the position is eased. Aiming from the place just reached keeps the player centred while
  // the camera lags behind.
  eye.setPositionAndRotation(at, qv::lookRotation(target - at));
}

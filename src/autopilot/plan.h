#pragma once
// What an autopilot means to do, decided once a frame from what its client
// shows, and the two moves every plan is made of: visiting a device (walk to
// the spot in front of it, face it, work it) and reaching a figure (walk up to
// it, put it in the crosshair, press once).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "src/autopilot/client_view.h"
#include "src/autopilot/steering.h"

enum class Side { Traitor, Security };
enum class PlanKind { Idle, Upload, Disguise, Crew, Blend, Inspect, AccuseWrong, AccuseTraitor, Deduce };

// The plan of that name for that side ("idle", "upload", ... ), or none.
std::optional<PlanKind> planFromName(Side side, std::string_view name);
const char* planName(PlanKind plan);
// "idle, upload, disguise, crew" for error messages and help texts.
std::string planNames(Side side);

struct PlanContext {
  const ClientView& view;
  Steering& steering;
  qv::Random& random;
  float dt;
  PilotControls& out;
};

class Plan {
 public:
  virtual ~Plan() = default;
  // Called on every frame of a running match; fills ctx.out.
  virtual void decide(PlanContext& ctx) = 0;
};

std::unique_ptr<Plan> makePlan(PlanKind kind);

class DeviceVisit;
// Holds the interact button on the transmitter being visited. True once the
// carried amount has shown 0 for a moment: the last of the load has gone up.
bool UploadUntilEmpty(PlanContext& ctx, DeviceVisit& visit, float& emptySeconds);
// The plans of each side (traitor_plans.cpp, security_plans.cpp); null for another side's plan.
std::unique_ptr<Plan> makeTraitorPlan(PlanKind kind);
std::unique_ptr<Plan> makeSecurityPlan(PlanKind kind);

// Walks to a device, faces it and reports when its hint shows: the device is
// then in focus and can be worked (held) or read.
class DeviceVisit {
 public:
  enum class Stage { None, Walking, Facing, Focused };

  void start(const SeenDevice& device, float aimHeight);
  void stop();
  Stage step(PlanContext& ctx);
  // Holds "Interact" on the device, after step() in the same frame. The button
  // goes down only with the device itself in the crosshair and then stays
  // down: going down on a crew member in the way, it would change clothes in
  // front of everyone. False while it waits for a clear aim.
  bool hold(PlanContext& ctx);
  Stage stage() const { return stage_; }
  qv::SceneObject* device() const { return device_.object.get(); }
  // Where the visit stands to work the device.
  qv::Vec3 spot() const { return device_.standingSpot; }
  // Seconds since the visit started, and since the device came into focus.
  float elapsed() const { return elapsed_; }
  float focusedFor() const { return focusedFor_; }

 private:
  SeenDevice device_;
  float aimHeight_ = 1.f;
  Stage stage_ = Stage::None;
  float elapsed_ = 0, focusedFor_ = 0;
  bool heldLastFrame_ = false, heldThisFrame_ = false;
};

// Walks up to a figure, puts its body in the crosshair and presses "Interact"
// once, when the hint offers what the caller wants (for example "Blame").
class FigureApproach {
 public:
  enum class Result { Approaching, Pressed, GaveUp };

  // mayRun: runs to catch up when far behind (a crew member never runs).
  void start(qv::SceneObject* figure, std::string wantedHint, float patienceSeconds, bool mayRun = true);
  Result step(PlanContext& ctx);
  qv::SceneObject* figure() const { return figure_.get(); }
  bool active() const { return active_; }

 private:
  qv::Ref<qv::SceneObject> figure_;
  // Where the figure was when the camera last showed it: out of sight, the
  // approach heads there, as eyes that lost a body would.
  qv::Vec3 lastSeen_{};
  std::string wantedHint_;
  float patience_ = 0, elapsed_ = 0;
  bool active_ = false;
  bool mayRun_ = true;
};

// True when the interaction ray from the camera would meet target's body first.
bool crosshairOn(const ClientView& view, const qv::SceneObject& target);
bool hintShows(const ClientView& view, const std::string& text);

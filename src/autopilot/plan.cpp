/*
 * Turns plan names into plan objects and carries out the two moves that plans share: working a
 * device and pressing on a figure. Both moves are small state machines that a plan starts once and
 * then steps each frame, passing a PlanContext whose view they read and whose steering and
 * controls they drive. Before the interact button goes down, the interaction ray and the displayed
 * hint are checked. DeviceVisit::hold relies on flags that step rolls over, so step must come
 * first in a frame.
 */
#include "src/autopilot/plan.h"

#include <array>

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "src/localization/stringtable.h"

namespace {

struct NamedPlan {
  Side side;
  PlanKind kind;
  const char* name;
};

// Both sides have "idle"; a name means one plan per side.
constexpr std::array<NamedPlan, 10> kPlans{{
    {Side::Traitor, PlanKind::Idle, "idle"},
    {Side::Traitor, PlanKind::Upload, "upload"},
    {Side::Traitor, PlanKind::Disguise, "disguise"},
    {Side::Traitor, PlanKind::Crew, "crew"},
    {Side::Traitor, PlanKind::Blend, "blend"},
    {Side::Security, PlanKind::Idle, "idle"},
    {Side::Security, PlanKind::Inspect, "inspect"},
    {Side::Security, PlanKind::AccuseWrong, "accuse-wrong"},
    {Side::Security, PlanKind::AccuseTraitor, "accuse-traitor"},
    {Side::Security, PlanKind::Deduce, "deduce"},
}};

// The interaction ray: it starts half a metre ahead of the camera and reaches three metres.
constexpr float kRayOffset = 0.5f;
constexpr float kRayLength = 3.f;
// Close enough to a figure that the ray reaches its body with room to spare.
constexpr float kFigureReach = 1.8f;
// With running allowed, a figure 4 m off is run to, one 2.5 m off is walked to, and one within
// kFigureReach is only turned to.
constexpr float kCatchUpDistance = 3.f;
constexpr float kFacedDegrees = 9.f;

class Idle final : public Plan {
 public:
  void decide(PlanContext&) override {}
};

}  // namespace

std::optional<PlanKind> planFromName(Side side, std::string_view name) {
  for (const NamedPlan& p : kPlans)
    if (p.side == side && name == p.name) return p.kind;
  return std::nullopt;
}

const char* planName(PlanKind plan) {
  for (const NamedPlan& p : kPlans)
    if (p.kind == plan) return p.name;
  return "?";
}

std::string planNames(Side side) {
  std::string out;
  for (const NamedPlan& p : kPlans)
    if (p.side == side) out += (out.empty() ? "" : ", ") + std::string(p.name);
  return out;
}

// Idle belongs to both sides and is built here. For other kinds, null from the traitor's factory
// passes the kind on to the security's.
std::unique_ptr<Plan> makePlan(PlanKind kind) {
  if (kind == PlanKind::Idle) return std::make_unique<Idle>();
  if (auto plan = makeTraitorPlan(kind)) return plan;
  return makeSecurityPlan(kind);
}

bool hintShows(const ClientView& view, const std::string& text) {
  // find() reports an empty text as present in any hint, so an empty text is refused first.
  return !text.empty() && view.hint().find(text) != std::string::npos;
}

bool crosshairOn(const ClientView& view, const qv::SceneObject& target) {
  qv::SceneObject* camera = view.camera();
  if (!camera) return false;
  qv::Vec3 forward = camera->forward();
  auto hit = qv::phys::PhysicsWorld::of(view.world())
                 .raycast(camera->position() + forward * kRayOffset, forward, kRayLength);
  if (!hit || !hit->object) return false;
  // The ray may hit a child part of the target, so the parents are climbed until the target or the
  // root is reached.
  for (qv::SceneObject* o = hit->object; o; o = o->parent())
    if (o == &target) return true;
  return false;
}

// ---- DeviceVisit ----

void DeviceVisit::start(const SeenDevice& device, float aimHeight) {
  device_ = device;
  aimHeight_ = aimHeight;
  stage_ = Stage::Walking;
  elapsed_ = focusedFor_ = 0;
  heldLastFrame_ = heldThisFrame_ = false;
}

void DeviceVisit::stop() {
  stage_ = Stage::None;
  heldLastFrame_ = heldThisFrame_ = false;
}

bool DeviceVisit::hold(PlanContext& ctx) {
  qv::SceneObject* device = device_.object.get();
  if (stage_ == Stage::None || !device) return false;
  // Aim and hint are tested only while the button is up. Once held, it stays down even if the
  // crosshair slips, until a step passes without a hold() or the visit is restarted or stopped.
  if (!heldLastFrame_ && (!crosshairOn(ctx.view, *device) ||
                          hintShows(ctx.view, Stringtable::Interaction(ctx.view.world()).InteractCrewSaboteur())))
    return false;
  heldThisFrame_ = true;
  ctx.out.holdInteract = true;
  return true;
}

DeviceVisit::Stage DeviceVisit::step(PlanContext& ctx) {
  if (stage_ == Stage::None) return stage_;
  heldLastFrame_ = heldThisFrame_;
  heldThisFrame_ = false;
  if (!device_.object) {
    stage_ = Stage::None;
    return stage_;
  }
  elapsed_ += ctx.dt;
  qv::Vec3 aim = device_.position + qv::Vec3{0, aimHeight_, 0};
  if (stage_ == Stage::Walking) {
    if (!ctx.steering.walkTo(ctx.view, device_.standingSpot, ctx.dt, ctx.out)) return stage_;
    ctx.steering.stop();
    stage_ = Stage::Facing;
  }
  float off = ctx.steering.lookAt(ctx.view, aim, ctx.dt, ctx.out);
  // Any visible hint counts, not just this device's, so the angle must be under 20 degrees as
  // well. Losing either resets focusedFor_, which therefore measures unbroken focus.
  bool focused = !ctx.view.hint().empty() && off < 20.f;
  if (focused) {
    stage_ = Stage::Focused;
    focusedFor_ += ctx.dt;
  } else {
    stage_ = Stage::Facing;
    focusedFor_ = 0;
  }
  return stage_;
}

// ---- FigureApproach ----

void FigureApproach::start(qv::SceneObject* figure, std::string wantedHint, float patienceSeconds, bool mayRun) {
  mayRun_ = mayRun;
  figure_ = figure;
  wantedHint_ = std::move(wantedHint);
  patience_ = patienceSeconds;
  elapsed_ = 0;
  active_ = figure != nullptr;
  if (figure) lastSeen_ = figure->position();
}

FigureApproach::Result FigureApproach::step(PlanContext& ctx) {
  qv::SceneObject* figure = figure_.get();
  elapsed_ += ctx.dt;
  // A press also clears active_, so a step after Pressed returns GaveUp until start() is called
  // again. Patience covers the whole approach and is not renewed by seeing the figure.
  if (!active_ || !figure || elapsed_ > patience_) {
    active_ = false;
    ctx.steering.stop();
    return Result::GaveUp;
  }
  if (ctx.view.shows(*figure)) lastSeen_ = figure->position();
  qv::Vec3 chest = lastSeen_ + qv::Vec3{0, kChestHeight, 0};
  qv::SceneObject* self = ctx.view.self();
  // Without an own body the distance becomes 0, so the approach only turns and does not walk.
  qv::Vec3 here = self ? self->position() : chest;
  float away = flatDistance(here, chest);
  if (away > kFigureReach) {
    ctx.steering.walkTo(ctx.view, lastSeen_, ctx.dt, ctx.out, kFigureReach * 0.8f);
    // The crew walk as fast as a walking player: a walk would never catch up.
    ctx.out.run = mayRun_ && away > kCatchUpDistance;
    return Result::Approaching;
  }
  float off = ctx.steering.lookAt(ctx.view, chest, ctx.dt, ctx.out);
  if (off <= kFacedDegrees && crosshairOn(ctx.view, *figure) && hintShows(ctx.view, wantedHint_)) {
    ctx.out.pressInteract = true;
    active_ = false;
    ctx.steering.stop();
    return Result::Pressed;
  }
  return Result::Approaching;
}

bool UploadUntilEmpty(PlanContext& ctx, DeviceVisit& visit, float& emptySeconds) {
  // The display rounds down, so 0 may still hide a fraction of a unit.
  constexpr float kLastCrumbSeconds = 0.3f;
  if (!visit.hold(ctx)) return false;
  auto carried = ctx.view.carried();
  if (!carried || carried->value != 0) return false;
  // emptySeconds belongs to the caller and is only added to here, so it must be zeroed before a
  // new load. At 0.05 s a frame, about six frames showing 0 are needed.
  emptySeconds += ctx.dt;
  return emptySeconds >= kLastCrumbSeconds;
}

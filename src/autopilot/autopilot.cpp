/*
 * Puts a plan's decisions on the world's input. attach() builds a pilot and hands it over as an
 * input source; each poll() clears the controls, checks that there is a camera and the hands are
 * on, lets the plan fill the controls and adds them to the frame.
 */
#include "src/autopilot/autopilot.h"

#include "engine/core/world.h"

Autopilot::Autopilot(qv::World& world, PlanKind plan, uint64_t seed)
    : Autopilot(world, makePlan(plan), [](const ClientView& view) { return view.matchRunning(); }, seed) {
  // A delegating constructor may not initialize members, so the kind is assigned here. Pilots
  // given a ready-made plan keep Idle as their kind.
  kind_ = plan;
}

Autopilot::Autopilot(qv::World& world, std::unique_ptr<Plan> plan, HandsOn handsOn, uint64_t seed)
    : world_(world), plan_(std::move(plan)), handsOn_(std::move(handsOn)), view_(world), random_(seed) {}

std::shared_ptr<Autopilot> Autopilot::attach(qv::World& world, PlanKind plan, uint64_t seed) {
  auto pilot = std::make_shared<Autopilot>(world, plan, seed);
  world.input().addSource(pilot);
  return pilot;
}

std::shared_ptr<Autopilot> Autopilot::attach(qv::World& world, std::unique_ptr<Plan> plan, HandsOn handsOn,
                                             uint64_t seed) {
  auto pilot = std::make_shared<Autopilot>(world, std::move(plan), std::move(handsOn), seed);
  world.input().addSource(pilot);
  return pilot;
}

void Autopilot::detach() { world_.input().removeSource(this); }

void Autopilot::poll(qv::InputFrame& frame) {
  // Cleared before the early return, so controls() shows resting hands while the pilot is off.
  controls_ = {};
  if (!view_.camera() || !handsOn_(view_)) return;
  PlanContext ctx{view_, steering_, random_, world_.time().deltaTime, controls_};
  plan_->decide(ctx);

  frame.axes["Horizontal"] += controls_.horizontal;
  frame.axes["Vertical"] += controls_.vertical;
  frame.axes["Mouse X"] += controls_.mouseX;
  frame.axes["Mouse Y"] += controls_.mouseY;
  if (controls_.holdInteract || controls_.pressInteract) frame.buttons.insert("Interact");
  if (controls_.run) frame.buttons.insert("Run");
  if (controls_.shoulderCheck) frame.buttons.insert("ShoulderCheck");
}

#pragma once
// An AI player: an input source like a keyboard or a touch screen. Once a
// frame it looks at what its client shows, lets its plan decide, and holds the
// named axes and buttons a person would ("Horizontal", "Vertical", "Mouse X",
// "Mouse Y", "Interact", "Run", "ShoulderCheck"). It calls no game code.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/input.h"
#include "engine/core/random.h"
#include "src/autopilot/client_view.h"
#include "src/autopilot/plan.h"
#include "src/autopilot/steering.h"

namespace qv {
class World;
}

class Autopilot final : public qv::InputSource {
 public:
  // When the hands are on the controls, judged from what the client shows.
  using HandsOn = std::function<bool(const ClientView&)>;

  // A match pilot: hands on while the match runs.
  Autopilot(qv::World& world, PlanKind plan, uint64_t seed);
  Autopilot(qv::World& world, std::unique_ptr<Plan> plan, HandsOn handsOn, uint64_t seed);

  // Puts a pilot with that plan on the world's input. It keeps its hands off
  // the controls until the match runs, and takes them off when it ends.
  static std::shared_ptr<Autopilot> attach(qv::World& world, PlanKind plan, uint64_t seed);
  static std::shared_ptr<Autopilot> attach(qv::World& world, std::unique_ptr<Plan> plan, HandsOn handsOn,
                                           uint64_t seed);
  // Takes it off the world's input again.
  void detach();

  void poll(qv::InputFrame& frame) override;

  PlanKind plan() const { return kind_; }
  // What the hands did in the last frame.
  const PilotControls& controls() const { return controls_; }
  const ClientView& view() const { return view_; }

 private:
  qv::World& world_;
  PlanKind kind_ = PlanKind::Idle;
  std::unique_ptr<Plan> plan_;
  HandsOn handsOn_;
  ClientView view_;
  Steering steering_;
  qv::Random random_;
  PilotControls controls_;
};

// The traitor's plans: carry data from the terminals to a transmitter, now and
// then in a crew member's clothes, or walk the station like one of the crew.
#include <cmath>
#include <set>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "src/autopilot/plan.h"
#include "src/localization/stringtable.h"

namespace {

// Where the crosshair goes on a device: the middle of its front.
constexpr float kTerminalAim = 1.0f;
constexpr float kTransmitterAim = 1.2f;
// A device not reached in this time is left for another.
constexpr float kVisitPatience = 60.f;

const SeenDevice* nearest(const ClientView& view, const std::vector<SeenDevice>& devices,
                          const std::set<qv::SceneObject*>& skip) {
  qv::SceneObject* self = view.self();
  if (!self) return nullptr;
  const SeenDevice* best = nullptr;
  float bestDistance = 0;
  for (const SeenDevice& d : devices) {
    if (!d.object || skip.count(d.object.get())) continue;
    float dist = flatDistance(self->position(), d.standingSpot);
    if (!best || dist < bestDistance) best = &d, bestDistance = dist;
  }
  return best;
}

// Downloads at terminals that still hold data until it carries the limit or the
// terminal is empty, uploads at the nearest transmitter, and again until the goal.
class Upload : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    auto uploaded = ctx.view.uploaded();
    if (uploaded && uploaded->total > 0 && uploaded->value >= uploaded->total) return;
    if (visit_.stage() != DeviceVisit::Stage::None && !worthGoing(ctx)) visit_.stop();
    if (visit_.stage() == DeviceVisit::Stage::None) choose(ctx);
    if (visit_.stage() == DeviceVisit::Stage::None) return;
    if (visit_.step(ctx) != DeviceVisit::Stage::Focused) {
      if (visit_.elapsed() > kVisitPatience) giveUp();
      return;
    }
    atTerminal_ ? workTerminal(ctx) : workTransmitter(ctx);
  }

 protected:
  bool busyAtDevice() const { return visit_.stage() == DeviceVisit::Stage::Focused; }
  void interrupt() { visit_.stop(); }

 private:
  void choose(PlanContext& ctx) {
    auto carried = ctx.view.carried();
    if (!carried) return;
    const SeenDevice* terminal =
        carried->value < carried->total ? nearest(ctx.view, ctx.view.terminals(), emptyTerminals_) : nullptr;
    if (terminal) {
      atTerminal_ = true;
      visit_.start(*terminal, kTerminalAim);
      return;
    }
    if (carried->value > 0)
      if (const SeenDevice* transmitter = nearest(ctx.view, ctx.view.transmitters(), unreachable_)) {
        atTerminal_ = false;
        crumb_ = 0;
        visit_.start(*transmitter, kTransmitterAim);
      }
  }

  // On the way, the load may change the errand: no room left for a terminal,
  // nothing left for a transmitter.
  bool worthGoing(PlanContext& ctx) const {
    if (visit_.stage() == DeviceVisit::Stage::Focused) return true;
    auto carried = ctx.view.carried();
    if (!carried) return false;
    return atTerminal_ ? carried->value < carried->total : carried->value > 0;
  }

  void workTerminal(PlanContext& ctx) {
    const InteractionStrings& texts = Stringtable::Interaction(ctx.view.world());
    auto carried = ctx.view.carried();
    if (hintShows(ctx.view, texts.NoDataAvailable())) {
      emptyTerminals_.insert(visit_.device());
      visit_.stop();
      return;
    }
    if (hintShows(ctx.view, texts.MaxDataReached()) || (carried && carried->value >= carried->total)) {
      visit_.stop();
      return;
    }
    ctx.out.holdInteract = true;
  }

  void workTransmitter(PlanContext& ctx) {
    if (UploadUntilEmpty(ctx, crumb_)) visit_.stop();
  }

  void giveUp() {
    if (atTerminal_) emptyTerminals_.insert(visit_.device());
    else unreachable_.insert(visit_.device());
    visit_.stop();
  }

  DeviceVisit visit_;
  bool atTerminal_ = true;
  float crumb_ = 0;
  std::set<qv::SceneObject*> emptyTerminals_, unreachable_;
};

// As Upload, and between devices now and then takes on the clothes of a crew
// member close by.
class Disguise final : public Upload {
 public:
  void decide(PlanContext& ctx) override {
    if (approach_.active()) {
      auto result = approach_.step(ctx);
      if (result != FigureApproach::Result::Approaching) scheduleNext(ctx);
      return;
    }
    untilNext_ -= ctx.dt;
    if (untilNext_ <= 0 && !busyAtDevice()) {
      if (qv::SceneObject* figure = closeFigure(ctx)) {
        interrupt();
        approach_.start(figure, Stringtable::Interaction(ctx.view.world()).InteractCrewSaboteur(), kPatience);
        return;
      }
      scheduleNext(ctx);
    }
    Upload::decide(ctx);
  }

 private:
  static constexpr float kPatience = 12.f;
  static constexpr float kNearby = 8.f;

  void scheduleNext(PlanContext& ctx) { untilNext_ = ctx.random.range(15.f, 40.f); }

  qv::SceneObject* closeFigure(PlanContext& ctx) const {
    qv::SceneObject* self = ctx.view.self();
    if (!self) return nullptr;
    qv::SceneObject* best = nullptr;
    float bestDistance = kNearby;
    for (qv::SceneObject* f : ctx.view.figures()) {
      float d = flatDistance(self->position(), f->position());
      if (d < bestDistance) best = f, bestDistance = d;
    }
    return best;
  }

  FigureApproach approach_;
  float untilNext_ = 10.f;
};

// Walks to a crew spot, waits there looking about as the crew do, and on to the next.
class Crew final : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    const auto& spots = ctx.view.crewSpots();
    if (spots.empty()) return;
    if (!target_) {
      target_ = spots[size_t(ctx.random.range(0, int(spots.size())))];
      walked_ = 0;
    }
    if (waiting_ > 0) {
      waiting_ -= ctx.dt;
      if (qv::SceneObject* camera = ctx.view.camera())
        ctx.steering.lookAt(ctx.view, camera->position() + gaze_, ctx.dt, ctx.out);
      ctx.out.shoulderCheck = shoulderCheck_ > 0;
      shoulderCheck_ -= ctx.dt;
      if (waiting_ <= 0) target_.reset();
      return;
    }
    walked_ += ctx.dt;
    if (ctx.steering.walkTo(ctx.view, *target_, ctx.dt, ctx.out, 0.5f) || walked_ > kWalkPatience) {
      ctx.steering.stop();
      waiting_ = ctx.random.range(2.f, 7.f);
      float yaw = ctx.random.range(0.f, 360.f) * qv::deg2rad;
      gaze_ = qv::Vec3{std::sin(yaw), -0.1f, std::cos(yaw)};
      shoulderCheck_ = ctx.random.value() < 0.3f ? 1.f : 0.f;
    }
  }

 private:
  static constexpr float kWalkPatience = 45.f;
  std::optional<qv::Vec3> target_;
  qv::Vec3 gaze_;
  float waiting_ = 0, walked_ = 0, shoulderCheck_ = 0;
};

}  // namespace

std::unique_ptr<Plan> makeTraitorPlan(PlanKind kind) {
  switch (kind) {
    case PlanKind::Upload: return std::make_unique<Upload>();
    case PlanKind::Disguise: return std::make_unique<Disguise>();
    case PlanKind::Crew: return std::make_unique<Crew>();
    default: return nullptr;
  }
}

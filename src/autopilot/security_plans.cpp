// The security's plans: make the rounds of the terminals reading what they
// hold, or accuse figures: crew members only, or the traitor (the one plan
// that is told which figure that is).
#include <cmath>
#include <set>

#include "engine/core/world.h"
#include "src/autopilot/plan.h"
#include "src/core/network_messages.h"
#include "src/localization/stringtable.h"

namespace {

constexpr float kTerminalAim = 1.0f;
// How long a terminal's status is read before moving on.
constexpr float kReadingSeconds = 1.5f;
constexpr float kVisitPatience = 60.f;
// Farther than this the security runs.
constexpr float kRunDistance = 8.f;
constexpr float kApproachPatience = 20.f;
// After an accusation: time for its message to be read.
constexpr float kAfterAccusation = 1.5f;

// On the security's client the traitor's body is the other player's object.
qv::SceneObject* traitorFigure(const ClientView& view) { return view.world().find(NetworkMessages::PlayerCloneName); }

void runWhenFar(PlanContext& ctx, qv::Vec3 destination) {
  if (qv::SceneObject* self = ctx.view.self())
    ctx.out.run = flatDistance(self->position(), destination) > kRunDistance;
}

// Walks from terminal to terminal, nearest not yet read first, and reads each one's status.
class Inspect final : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    const auto& terminals = ctx.view.terminals();
    if (terminals.empty()) return;
    if (visit_.stage() == DeviceVisit::Stage::None) {
      if (read_.size() >= terminals.size()) read_.clear();
      const SeenDevice* next = nullptr;
      qv::SceneObject* self = ctx.view.self();
      for (const SeenDevice& d : terminals)
        if (!read_.count(d.object.get()) &&
            (!next || (self && flatDistance(self->position(), d.standingSpot) <
                                   flatDistance(self->position(), next->standingSpot))))
          next = &d;
      if (!next) return;
      visit_.start(*next, kTerminalAim);
    }
    if (visit_.stage() == DeviceVisit::Stage::Walking)
      for (const SeenDevice& d : terminals)
        if (d.object == visit_.device()) runWhenFar(ctx, d.standingSpot);
    auto stage = visit_.step(ctx);
    if ((stage == DeviceVisit::Stage::Focused && visit_.focusedFor() >= kReadingSeconds) ||
        visit_.elapsed() > kVisitPatience) {
      read_.insert(visit_.device());
      visit_.stop();
    }
  }

 private:
  DeviceVisit visit_;
  std::set<qv::SceneObject*> read_;
};

// Walks up to figures and blames them: crew members only (never the traitor),
// or the traitor alone.
class Accuse final : public Plan {
 public:
  explicit Accuse(bool traitorOnly) : traitorOnly_(traitorOnly) {}

  void decide(PlanContext& ctx) override {
    if (pause_ > 0) {
      pause_ -= ctx.dt;
      return;
    }
    if (!approach_.active()) {
      qv::SceneObject* target = traitorOnly_ ? traitorFigure(ctx.view) : nextCrewMember(ctx);
      if (!target) return;
      approach_.start(target, Stringtable::Interaction(ctx.view.world()).InteractCrewSecurity(), kApproachPatience);
    }
    qv::SceneObject* target = approach_.figure();
    switch (approach_.step(ctx)) {
      case FigureApproach::Result::Pressed:
        accused_.insert(target);
        pause_ = kAfterAccusation;
        break;
      case FigureApproach::Result::GaveUp:
        // Out of reach for now: another one first.
        if (!traitorOnly_) accused_.insert(target);
        break;
      case FigureApproach::Result::Approaching: break;
    }
  }

 private:
  qv::SceneObject* nextCrewMember(PlanContext& ctx) {
    qv::SceneObject* self = ctx.view.self();
    qv::SceneObject* traitor = traitorFigure(ctx.view);
    qv::SceneObject* best = nullptr;
    for (int round = 0; round < 2 && !best; ++round) {
      float bestDistance = 0;
      for (qv::SceneObject* f : ctx.view.figures()) {
        if (f == traitor || accused_.count(f)) continue;
        float d = self ? flatDistance(self->position(), f->position()) : 0;
        if (!best || d < bestDistance) best = f, bestDistance = d;
      }
      // Every crew member blamed once: start over.
      if (!best) accused_.clear();
    }
    return best;
  }

  bool traitorOnly_;
  FigureApproach approach_;
  std::set<qv::SceneObject*> accused_;
  float pause_ = 0;
};

}  // namespace

std::unique_ptr<Plan> makeSecurityPlan(PlanKind kind) {
  switch (kind) {
    case PlanKind::Inspect: return std::make_unique<Inspect>();
    case PlanKind::AccuseWrong: return std::make_unique<Accuse>(false);
    case PlanKind::AccuseTraitor: return std::make_unique<Accuse>(true);
    default: return nullptr;
  }
}

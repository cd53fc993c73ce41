#include "src/autopilot/tutorial_plan.h"

#include "src/autopilot/autopilot.h"

#include <limits>
#include <set>

#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "engine/ui/text.h"
#include "src/localization/stringtable.h"

namespace {

// Names of the tutorial scene's parts a player sees.
constexpr const char* kMarkers = "Tutorial Markers";
constexpr const char* kRoute = "Route";
constexpr const char* kDevices = "Interaktion";

// Where the crosshair goes on a device: the middle of its front.
constexpr float kTerminalAim = 1.0f;
constexpr float kTransmitterAim = 1.2f;
// A device not reached or not answering in this time is left for another.
constexpr float kVisitPatience = 60.f;
// Out of focus this long at a device: walk back to its spot.
constexpr float kRefocusSeconds = 1.5f;
// A figure not caught in the crosshair in this time is left for another.
constexpr float kFigurePatience = 20.f;

qv::ui::Text* firstShownText(qv::SceneObject& o) {
  if (!o.activeInHierarchy()) return nullptr;
  if (auto* text = o.getComponent<qv::ui::Text>(); text && text->enabled() && !text->text.empty()) return text;
  for (qv::SceneObject* child : o.children())
    if (qv::ui::Text* text = firstShownText(*child)) return text;
  return nullptr;
}

// The candidate nearest over the floor to a point, or null for none.
template <class T, class Position>
const T* nearestTo(qv::Vec3 point, const std::vector<T>& candidates, Position positionOf) {
  const T* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const T& c : candidates) {
    float d = flatDistance(point, positionOf(c));
    if (d < bestDistance) best = &c, bestDistance = d;
  }
  return best;
}

qv::Vec3 devicePosition(const SeenDevice& d) { return d.position; }
qv::Vec3 objectPosition(qv::SceneObject* o) { return o->position(); }

// Follows the markers: each instruction of the tutorial is one task, done at
// the place the route leads to or, when several places are marked, at the
// nearest one that still serves.
class TutorialPlan final : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    std::string instruction = shownTutorialInstruction(ctx.view);
    if (instruction != instruction_) {
      instruction_ = instruction;
      visit_.stop();
      ctx.steering.stop();
      approach_ = {};
    }
    if (auto end = shownRouteEnd(ctx.view)) routeEnd_ = *end;
    const TutorialStrings& texts = Stringtable::Tutorial(ctx.view.world());
    if (instruction == texts.DownloadData1()) downloadAtMarkedTerminal(ctx);
    else if (instruction == texts.UploadData1()) uploadAtMarkedTransmitter(ctx);
    else if (instruction == texts.UploadData2()) carryData(ctx);
    else if (instruction == texts.ChangeAppearance()) putOnCrewClothes(ctx);
    else if (instruction == texts.ReadyToQuit()) leave(ctx);
  }

 private:
  // ---- the devices ----
  const SeenDevice* marked(const std::vector<SeenDevice>& devices) const {
    return routeEnd_ ? nearestTo(*routeEnd_, devices, devicePosition) : nullptr;
  }

  bool serves(const SeenDevice& d) const {
    return d.object && !empty_.count(d.object.get()) && !unreachable_.count(d.object.get());
  }

  // The nearest device to stand at that still serves: not found empty, and
  // not given up; when every one not empty has been given up, those get
  // another chance.
  const SeenDevice* nearestServing(PlanContext& ctx, const std::vector<SeenDevice>& devices) {
    qv::SceneObject* self = ctx.view.self();
    if (!self) return nullptr;
    bool anyLeft = false;
    for (const SeenDevice& d : devices) anyLeft = anyLeft || serves(d);
    if (!anyLeft) unreachable_.clear();
    const SeenDevice* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const SeenDevice& d : devices) {
      if (!serves(d)) continue;
      float dist = flatDistance(self->position(), d.standingSpot);
      if (dist < bestDistance) best = &d, bestDistance = dist;
    }
    return best;
  }

  void visit(const SeenDevice* device, bool terminal) {
    if (!device || !serves(*device)) return;
    atTerminal_ = terminal;
    crumb_ = 0;
    visiting_ = *device;
    sinceStart_ = unfocused_ = 0;
    visit_.start(*device, terminal ? kTerminalAim : kTransmitterAim);
  }

  // One frame at the device being visited; false when it is not in focus.
  bool work(PlanContext& ctx) {
    if (visit_.stage() == DeviceVisit::Stage::None) return false;
    sinceStart_ += ctx.dt;
    DeviceVisit::Stage stage = visit_.step(ctx);
    if (stage == DeviceVisit::Stage::Focused) {
      unfocused_ = 0;
      atTerminal_ ? workTerminal(ctx) : workTransmitter(ctx);
      return true;
    }
    if (sinceStart_ > kVisitPatience) {
      giveUp();
    } else if (stage == DeviceVisit::Stage::Facing && (unfocused_ += ctx.dt) > kRefocusSeconds) {
      // Pushed off the spot, or so close that the ray starts inside the
      // device: back to the spot and face it again.
      unfocused_ = 0;
      ctx.steering.stop();
      visit_.start(visiting_, atTerminal_ ? kTerminalAim : kTransmitterAim);
    }
    return false;
  }

  void workTerminal(PlanContext& ctx) {
    const InteractionStrings& texts = Stringtable::Interaction(ctx.view.world());
    auto carried = ctx.view.carried();
    if (hintShows(ctx.view, texts.NoDataAvailable())) {
      if (qv::SceneObject* terminal = visit_.device()) empty_.insert(terminal);
      visit_.stop();
      return;
    }
    if (hintShows(ctx.view, texts.MaxDataReached()) || (carried && carried->value >= carried->total) ||
        carriesEnough(ctx)) {
      visit_.stop();
      return;
    }
    visit_.hold(ctx);
  }

  // The load covers what the upload goal still lacks.
  static bool carriesEnough(PlanContext& ctx) {
    auto carried = ctx.view.carried();
    auto uploaded = ctx.view.uploaded();
    return carried && uploaded && uploaded->total > 0 && carried->value >= uploaded->total - uploaded->value;
  }

  void workTransmitter(PlanContext& ctx) {
    if (UploadUntilEmpty(ctx, visit_, crumb_)) visit_.stop();
  }

  void giveUp() {
    if (qv::SceneObject* device = visit_.device()) unreachable_.insert(device);
    visit_.stop();
  }

  // ---- the tasks ----
  void downloadAtMarkedTerminal(PlanContext& ctx) {
    if (visit_.stage() == DeviceVisit::Stage::None) visit(marked(ctx.view.terminals()), true);
    work(ctx);
  }

  void uploadAtMarkedTransmitter(PlanContext& ctx) {
    auto carried = ctx.view.carried();
    if (visit_.stage() == DeviceVisit::Stage::None && carried && carried->value > 0) {
      const SeenDevice* transmitter = marked(ctx.view.transmitters());
      if (!transmitter || !serves(*transmitter))
        transmitter = nearestServing(ctx, ctx.view.transmitters());  // every transmitter is marked
      visit(transmitter, false);
    }
    work(ctx);
  }

  // Fetches from the terminals that still hold data until the load is full,
  // none is left or it holds what the goal still needs, brings it to the
  // nearest transmitter, and again.
  void carryData(PlanContext& ctx) {
    if (visit_.stage() == DeviceVisit::Stage::None) {
      auto carried = ctx.view.carried();
      if (!carried) return;
      const SeenDevice* terminal = carried->value < carried->total && !carriesEnough(ctx)
                                       ? nearestServing(ctx, ctx.view.terminals())
                                       : nullptr;
      if (terminal) visit(terminal, true);
      else if (carried->value > 0) visit(nearestServing(ctx, ctx.view.transmitters()), false);
    }
    work(ctx);
  }

  void putOnCrewClothes(PlanContext& ctx) {
    if (!approach_.active()) {
      qv::SceneObject* self = ctx.view.self();
      std::vector<qv::SceneObject*> figures = ctx.view.figures();
      if (!self || figures.empty()) return;
      // Figures that slipped away once are tried again only when no other is left.
      std::vector<qv::SceneObject*> fresh;
      for (qv::SceneObject* f : figures)
        if (!missed_.count(f)) fresh.push_back(f);
      if (fresh.empty()) {
        missed_.clear();
        fresh = figures;
      }
      qv::SceneObject* const* figure = nearestTo(self->position(), fresh, objectPosition);
      approach_.start(*figure, Stringtable::Interaction(ctx.view.world()).InteractCrewSaboteur(), kFigurePatience);
    }
    qv::SceneObject* figure = approach_.figure();
    if (approach_.step(ctx) == FigureApproach::Result::GaveUp && figure) missed_.insert(figure);
  }

  // The exit is the figure at the route's end among the station's interactables.
  void leave(PlanContext& ctx) {
    if (!approach_.active()) {
      qv::SceneObject* devices = ctx.view.world().find(kDevices);
      if (!devices || !routeEnd_) return;
      const std::vector<qv::SceneObject*>& all = devices->children();
      qv::SceneObject* const* exit = nearestTo(*routeEnd_, all, objectPosition);
      if (!exit) return;
      approach_.start(*exit, Stringtable::Tutorial(ctx.view.world()).LeaveStation(), kFigurePatience);
    }
    approach_.step(ctx);
  }

  std::string instruction_;
  std::optional<qv::Vec3> routeEnd_;
  DeviceVisit visit_;
  SeenDevice visiting_;
  float sinceStart_ = 0, unfocused_ = 0;
  FigureApproach approach_;
  bool atTerminal_ = true;
  float crumb_ = 0;
  std::set<qv::SceneObject*> empty_, unreachable_, missed_;
};

}  // namespace

std::string shownTutorialInstruction(const ClientView& view) {
  qv::SceneObject* markers = view.world().find(kMarkers);
  if (!markers) return {};
  for (qv::SceneObject* marker : markers->children())
    if (qv::ui::Text* text = firstShownText(*marker)) return text->text;
  return {};
}

std::optional<qv::Vec3> shownRouteEnd(const ClientView& view) {
  qv::SceneObject* route = view.world().find(kRoute);
  auto* line = route ? route->getComponent<qv::LineRenderer>() : nullptr;
  if (!line || !line->isActiveAndEnabled() || line->positions.empty()) return std::nullopt;
  return line->positions.back();
}

std::unique_ptr<Plan> makeTutorialPlan() { return std::make_unique<TutorialPlan>(); }

// ---- TutorialPilot ----

std::shared_ptr<Autopilot> attachTutorialPilot(qv::World& world, uint64_t seed) {
  return Autopilot::attach(
      world, makeTutorialPlan(), [](const ClientView& view) { return !shownTutorialInstruction(view).empty(); }, seed);
}

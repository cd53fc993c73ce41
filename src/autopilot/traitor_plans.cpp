// The traitor's plans: carry data from the terminals to a transmitter, now and
// then in a crew member's clothes, walk the station like one of the crew, or
// carry the data while looking like one of the crew.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "src/autopilot/crew_habits.h"
#include "src/autopilot/plan.h"
#include "src/localization/stringtable.h"

namespace {

// Where the crosshair goes on a device: the middle of its front.
constexpr float kTerminalAim = 1.0f;
constexpr float kTransmitterAim = 1.2f;
// A device not reached in this time is left for another.
constexpr float kVisitPatience = 60.f;

// The device of the least cost (a float of the device), leaving out those to skip.
template <class Cost>
const SeenDevice* cheapest(const std::vector<SeenDevice>& devices, const std::set<qv::SceneObject*>& skip,
                           Cost cost) {
  const SeenDevice* best = nullptr;
  float bestCost = 0;
  for (const SeenDevice& d : devices) {
    if (!d.object || skip.count(d.object.get())) continue;
    float c = cost(d);
    if (!best || c < bestCost) best = &d, bestCost = c;
  }
  return best;
}

const SeenDevice* nearest(const ClientView& view, const std::vector<SeenDevice>& devices,
                          const std::set<qv::SceneObject*>& skip) {
  qv::SceneObject* self = view.self();
  if (!self) return nullptr;
  return cheapest(devices, skip, [&](const SeenDevice& d) { return flatDistance(self->position(), d.standingSpot); });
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
    visit_.hold(ctx);
  }

  void workTransmitter(PlanContext& ctx) {
    if (UploadUntilEmpty(ctx, visit_, crumb_)) visit_.stop();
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


// Carries data to the goal as Upload does, in the crew's manner: walks and
// never runs, stays at a device no longer than a crew member of its colour
// would and walks on to a crew spot near by between stints, turns its head
// only in blue, keeps the security's eyes off it at the devices, and changes
// clothes when the security has seen it at one.
class Blend final : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    clock_ += ctx.dt;
    auto uploaded = ctx.view.uploaded();
    if (uploaded && uploaded->total > 0 && uploaded->value >= uploaded->total) return;
    sinceLook_ += ctx.dt;
    if (sinceLook_ >= kLookEvery) {
      lookForSecurity(ctx);
      sinceLook_ = 0;
    }
    switch (stage_) {
      case Stage::Choose: choose(ctx); break;
      case Stage::ToDevice: toDevice(ctx); break;
      case Stage::Stint: stint(ctx); break;
      case Stage::MoveOn: moveOn(ctx); break;
      case Stage::Linger: linger(ctx); break;
      case Stage::Change: change(ctx); break;
      case Stage::Glance: glance(ctx); break;
    }
    if (stage_ != Stage::Stint && stage_ != Stage::Change && stage_ != Stage::Glance) turnHead(ctx);
  }

 private:
  enum class Stage { Choose, ToDevice, Stint, MoveOn, Linger, Change, Glance };
  // What a look around is for: staying on at the device, or changing clothes.
  enum class GlanceFor { Stay, Change };
  static constexpr float kLookEvery = 0.2f;
  // How long the security is remembered where it was last seen.
  static constexpr float kSecurityMemory = 5.f;
  // Where the security's eyes reach: this far, and this many degrees either side of its facing.
  static constexpr float kWatchedDistance = 25.f, kWatchedDegrees = 70.f;
  // The security seen this close to a device keeps watch over it, for about this long.
  static constexpr float kKeepsWatchDistance = 5.f, kGuardedSeconds = 30.f;
  static constexpr float kStandsWatchSeconds = 2.f, kSameSpot = 0.3f;
  // Seen this far from a device, the security no longer keeps watch over it.
  static constexpr float kLeftWatchDistance = 12.f;
  // Found about a device for this long, pacing or not, the security keeps watch there.
  static constexpr float kKeepsWatchSeconds = 10.f;
  // A warning's route brings the security to the transmitter for a look: long
  // enough away for that, in other clothes, and the near one is worth the wait.
  static constexpr float kAfterWarningSeconds = 30.f;
  // A look around: over each shoulder in turn, this far, at the view's
  // quickest turn, the button let go.
  static constexpr float kLookBackDegrees = 150.f;
  static constexpr float kGlanceSeconds = 4 * kLookBackDegrees / (Steering::kTurnRate * 0.95f);
  // Clothes are changed within arm's reach of a crew member, after a look around from a step away.
  static constexpr float kGlanceFrom = 2.5f;
  // Transmitter stints in one set of clothes before a change sheds what the security may have seen.
  static constexpr int kStintsPerLook = 2;
  static constexpr float kEyeHeight = 1.65f;
  // A spot near by is a few steps away: one not reached by then is taken.
  static constexpr float kWalkPatience = 12.f;
  // Close enough to a crew spot to wait there, with room for the one already waiting.
  static constexpr float kAtSpotRadius = 1.f;
  // A crew spot to walk on to between stints: close, but a walk away.
  static constexpr float kNearestSpot = 2.5f, kFarthestSpot = 9.f;
  // Units a second a transmitter takes, about.
  static constexpr float kUploadRate = 10.f;
  // A crew spot this close to a transmitter may have it within the ray's reach;
  // one that has not brought it into focus in this time does not.
  static constexpr float kReachFromSpot = 2.8f, kReachPatience = 6.f;
  // Within this of a device, the eyes stay on it on the way to its spot while
  // the way is no farther than this to the side of them.
  static constexpr float kWorkWhileWalking = 3.3f, kWalkBesideView = 70.f;
  // Crew members whose clothes are in reach.
  static constexpr float kChangeReach = 10.f;
  // A transmitter with a crew spot beside it is worth a walk this much longer:
  // the upload goes on from two crew spots in turn, with a short walk between.
  static constexpr float kBesideWorth = 40.f;
  // Less than this carried is not worth a long walk to a transmitter: a terminal first.
  static constexpr int kCrumb = 100;
  // The longest the crew are seen to stand at a stretch, give or take: no
  // stint, however long a crew member of this colour might wait, goes past it.
  static constexpr float kLongestStandStill = 14.f;
  // A terminal this close to a transmitter tops the load up between stints.
  static constexpr float kTopUpReach = 8.f;
  // ... once the load is down to this share of what it can still bring: a
  // walk to the terminal is worth one long stint there, not a handful of units.
  static constexpr float kTopUpBelow = 0.4f;

  void lookForSecurity(PlanContext& ctx) {
    std::map<const qv::SceneObject*, qv::Vec3> seenNow;
    waiting_.clear();
    for (const Sighting& s : ctx.view.inSight()) {
      seenNow[s.body.get()] = s.position;
      auto before = seenAt_.find(s.body.get());
      if (before != seenAt_.end() && flatDistance(before->second, s.position) < 0.05f) waiting_.insert(s.body.get());
      if (s.colour == SeenColour::Other) {
        securitySeen_ = clock_;
        securityAt_ = s.position;
        securityFacing_ = s.facing;
        // Standing watch near a transmitter, that one is left alone for a
        // while: found on the same spot look after look, glances away between
        // or not, as a watch is seen by one that keeps away from its eyes.
        if (flatDistance(s.position, securityStillAt_) > kSameSpot) {
          securityStillSince_ = clock_;
          securityStillAt_ = s.position;
        }
        bool standsWatch = clock_ - securityStillSince_ >= kStandsWatchSeconds;
        for (const SeenDevice& d : ctx.view.transmitters()) {
          float away = flatDistance(d.standingSpot, s.position);
          auto watch = watches_.find(d.object.get());
          if (away < kKeepsWatchDistance) {
            if (watch == watches_.end()) watch = watches_.emplace(d.object.get(), Watch{clock_, clock_}).first;
            watch->second.lastSeen = clock_;
            // Standing there, or found about it look after look: pacing near by keeps watch too.
            watch->second.kept |= standsWatch || clock_ - watch->second.since >= kKeepsWatchSeconds;
            if (watch->second.kept) guarded_[d.object.get()] = clock_ + kGuardedSeconds;
          } else if (watch != watches_.end() && (!watch->second.kept || away > kLeftWatchDistance)) {
            watches_.erase(watch);  // passing by, or gone well away: no watch there
          }
        }
        bool atDevice =
            stage_ == Stage::Stint || (stage_ == Stage::ToDevice && visit_.stage() != DeviceVisit::Stage::Walking);
        if (atDevice && ctx.view.self() && looksToward(ctx.view.self()->position())) seenAtDevice_ = true;
      }
    }
    seenAt_ = std::move(seenNow);
  }

  bool securityInSight() const { return clock_ - securitySeen_ < kLookEvery * 2; }

  // Whether the security, as last seen, faces the spot: its body turns with its view.
  bool looksToward(qv::Vec3 spot) const {
    qv::Vec3 to = spot - securityAt_;
    float distance = std::hypot(to.x, to.z);
    if (distance > kWatchedDistance) return false;
    if (distance < 2.f) return true;
    return (to.x * securityFacing_.x + to.z * securityFacing_.z) / distance > std::cos(kWatchedDegrees * qv::deg2rad);
  }

  // Whether the security, where it was last seen, would see someone at the spot.
  bool watched(const ClientView& view, qv::Vec3 spot) const {
    if (clock_ - securitySeen_ > kSecurityMemory || !looksToward(spot)) return false;
    qv::Vec3 up{0, kEyeHeight, 0};
    return view.clearLine(securityAt_ + up, spot + up);
  }

  // The security in sight and facing the spot.
  bool watchedNow(const ClientView& view, qv::Vec3 spot) const { return securityInSight() && watched(view, spot); }

  void choose(PlanContext& ctx) {
    auto carried = ctx.view.carried();
    auto uploaded = ctx.view.uploaded();
    if (!carried) return;
    if (wantsChange(ctx) && startChange(ctx)) return;
    int stillNeeded = uploaded ? uploaded->total - uploaded->value : carried->total;
    // Fetches until the load is full (or enough for the goal), then brings it
    // across; between stints at a transmitter it tops the load up at a
    // terminal near by, which is a walk a crew member might take as well.
    if (carried->value >= std::min(carried->total, std::max(stillNeeded, 1))) uploading_ = true;
    if (carried->value == 0) uploading_ = false;
    const SeenDevice* device = nullptr;
    atTerminal_ = !uploading_;
    if (atTerminal_) device = pick(ctx, ctx.view.terminals(), emptyTerminals_, true);
    if (!atTerminal_ && lastWasTransmitter_ && carried->value < kTopUpBelow * std::min(carried->total, stillNeeded))
      if (const SeenDevice* near = pick(ctx, ctx.view.terminals(), emptyTerminals_, true);
          near && flatDistance(ctx.view.self()->position(), near->standingSpot) < kTopUpReach) {
        device = near;
        atTerminal_ = true;
      }
    if (!device && carried->value > 0) {
      atTerminal_ = false;
      uploading_ = true;
      device = pick(ctx, ctx.view.transmitters(), unreachable_, false);
      // A few units are not worth a long walk, nor a wait while the security
      // keeps watch there: a load first.
      bool guarded = device && guardedFor(*device) > 0;
      bool crumb = carried->value < std::min(kCrumb, stillNeeded);
      if (device && crumb && (guarded || flatDistance(ctx.view.self()->position(), device->standingSpot) > kTopUpReach))
        if (const SeenDevice* terminal = pick(ctx, ctx.view.terminals(), emptyTerminals_, true);
            terminal && guardedFor(*terminal) <= 0 && !(terminal->object.get() == lastDevice_ && justWorked_)) {
          device = terminal;
          atTerminal_ = true;
          uploading_ = false;
        }
    }
    // Straight back to the device just left is what crew do not do: a crew
    // spot first (the one beside a transmitter is one); and one still under
    // watch is waited out there.
    if (!device || (device->object.get() == lastDevice_ && justWorked_ && !lastFromSpot_) || guardedFor(*device) > 0) {
      justWorked_ = false;
      return walkOn(ctx);
    }
    justWorked_ = false;
    lastWasTransmitter_ = !atTerminal_;
    visit_.start(*device, atTerminal_ ? kTerminalAim : kTransmitterAim);
    fromSpot_ = false;
    stage_ = Stage::ToDevice;
    crumb_ = 0;
  }

  // The nearest device that is not watched; a watched one counts as farther.
  const SeenDevice* pick(PlanContext& ctx, const std::vector<SeenDevice>& devices,
                         const std::set<qv::SceneObject*>& skip, bool terminal) const {
    qv::SceneObject* self = ctx.view.self();
    if (!self) return nullptr;
    return cheapest(devices, skip, [&](const SeenDevice& d) {
      float cost = flatDistance(self->position(), d.standingSpot);
      if (watched(ctx.view, d.standingSpot)) cost += 15.f;
      if (d.object.get() == lastDevice_) cost += 8.f;  // crew seldom come straight back
      // Waiting out the watch costs what a walk of that long would.
      cost += watchLeft(d) * crew_habits::kWalkSpeed;
      if (!terminal && spotBeside(ctx.view, d)) cost -= kBesideWorth;
      // A terminal near a transmitter shortens the way with the load.
      if (terminal) {
        float toTransmitter = 1e9f;
        for (const SeenDevice& t : ctx.view.transmitters())
          toTransmitter = std::min(toTransmitter, flatDistance(d.standingSpot, t.standingSpot) +
                                                      (spotBeside(ctx.view, t) ? 0.f : kBesideWorth));
        if (toTransmitter < 1e9f) cost += toTransmitter;
      }
      return cost;
    });
  }

  // As long as a crew member of this colour waits at such a device; from a
  // crew spot beside it, as long as one waits there.
  float stintLength(PlanContext& ctx) const {
    using namespace crew_habits;
    float longest = fromSpot_ ? kLongestAnywhere : atTerminal_ ? kLongestAtTerminal : kLongestAtTransmitter;
    return std::min(longest * waitFactor(ctx.view.ownColour()), kLongestStandStill) * ctx.random.range(0.9f, 1.f);
  }

  // As long as it may stand anywhere: a crew member's longest wait, within what the crew are seen to stand.
  float longestStand(const ClientView& view) const {
    return std::min(crew_habits::kLongestAnywhere * crew_habits::waitFactor(view.ownColour()), kLongestStandStill);
  }

  float guardedFor(const SeenDevice& d) const {
    auto g = guarded_.find(d.object.get());
    return g == guarded_.end() ? 0.f : std::max(0.f, g->second - clock_);
  }

  // How much longer the security may keep watch at the device: a watch kept
  // long is likely kept about as long again, seen or not, so a home
  // transmitter under a long watch is given up for the other one and
  // looked at again after a while.
  float watchLeft(const SeenDevice& d) const {
    float left = guardedFor(d);
    auto w = watches_.find(d.object.get());
    if (w != watches_.end() && w->second.kept) left = std::max(left, 2 * w->second.lastSeen - w->second.since - clock_);
    return left;
  }

  void toDevice(PlanContext& ctx) {
    auto stage = visit_.step(ctx);
    if (stage == DeviceVisit::Stage::None) return walkOn(ctx);
    qv::Vec3 spot = visit_.device() ? visit_.device()->position() : qv::Vec3{};
    if (stage == DeviceVisit::Stage::Walking && visit_.device() &&
        flatDistance(ctx.view.self()->position(), spot) < 6.f && watched(ctx.view, spot)) {
      // Eyes on the device: come back later.
      return walkOn(ctx);
    }
    // The ray reaches the device before the feet stop: the work starts on the
    // way in, the eyes on it while the feet go on (the body faces its way).
    if (stage == DeviceVisit::Stage::Walking && !watchedNow(ctx.view, spot)) {
      eyesOnDeviceWhileWalking(ctx);
      work(ctx);
    }
    if (stage == DeviceVisit::Stage::Focused && watched(ctx.view, spot)) return walkOn(ctx);
    if (stage == DeviceVisit::Stage::Focused) {
      stintLeft_ = stintLength(ctx);
      stayedOn_ = false;
      stood_ = 0;
      stage_ = Stage::Stint;
    }
    if (fromSpot_ && visit_.elapsed() > kReachPatience) {
      if (spot_) outOfReach_.push_back(*spot_);
      return walkOn(ctx);
    }
    if (visit_.elapsed() > kVisitPatience) {
      (atTerminal_ ? emptyTerminals_ : unreachable_).insert(visit_.device());
      walkOn(ctx);
    }
  }

  void eyesOnDeviceWhileWalking(PlanContext& ctx) {
    qv::SceneObject* self = ctx.view.self();
    qv::SceneObject* device = visit_.device();
    if (!self || !device || flatDistance(self->position(), device->position()) > kWorkWhileWalking) return;
    qv::Vec3 toDevice = device->position() - self->position(), toSpot = visit_.spot() - self->position();
    float lengths = std::hypot(toDevice.x, toDevice.z) * std::hypot(toSpot.x, toSpot.z);
    // The feet follow the view's frame: with the way too far to the side, they would stop.
    if (lengths <= 0 || (toDevice.x * toSpot.x + toDevice.z * toSpot.z) / lengths < std::cos(kWalkBesideView * qv::deg2rad))
      return;
    ctx.steering.lookAt(ctx.view, device->position() + qv::Vec3{0, kTransmitterAim, 0}, ctx.dt, ctx.out);
  }

  void stint(PlanContext& ctx) {
    stintLeft_ -= ctx.dt;
    stood_ += ctx.dt;
    visit_.step(ctx);
    bool done = !work(ctx);
    bool eyesOn = visit_.device() && watchedNow(ctx.view, visit_.device()->position());
    // A crew member's wait at a device is over. Short of time, with no one in
    // sight after a look around, it stays on as long as one may stand anywhere.
    float anywhere = longestStand(ctx.view);
    if (!done && !eyesOn && stintLeft_ <= 0 && !stayedOn_ && !fromSpot_ && pressed(ctx) &&
        anywhere - stood_ - kGlanceSeconds > 3.f) {
      stayedOn_ = true;
      stintLeft_ = (anywhere - stood_ - kGlanceSeconds) * ctx.random.range(0.9f, 1.f);
      return startGlance(ctx, GlanceFor::Stay);
    }
    if (done || stintLeft_ <= 0 || eyesOn) {
      if (!atTerminal_) ++stintsInLook_;
      lastDevice_ = visit_.device();
      lastFromSpot_ = fromSpot_;
      visit_.stop();
      ctx.steering.stop();
      justWorked_ = true;
      stage_ = eyesOn ? (walkOn(ctx), Stage::MoveOn) : Stage::Choose;
    }
  }

  // Holds the button at the device; false once there is nothing more to do there.
  bool work(PlanContext& ctx) {
    const InteractionStrings& texts = Stringtable::Interaction(ctx.view.world());
    auto carried = ctx.view.carried();
    if (!atTerminal_) {
      noticeExposure(ctx);
      return !UploadUntilEmpty(ctx, visit_, crumb_);
    }
    if (hintShows(ctx.view, texts.NoDataAvailable())) {
      emptyTerminals_.insert(visit_.device());
      return false;
    }
    if (hintShows(ctx.view, texts.MaxDataReached()) || (carried && carried->value >= carried->total)) return false;
    auto uploaded = ctx.view.uploaded();
    if (carried && uploaded && carried->value >= uploaded->total - uploaded->value) return false;
    visit_.hold(ctx);
    return true;
  }

  // Whether the time left is short for the upload still needed: the walks
  // between stints and the fetches take about as long again as the holding,
  // so little room is left for lingering and crew-length stops.
  bool pressed(PlanContext& ctx) const {
    auto left = ctx.view.secondsLeft();
    auto uploaded = ctx.view.uploaded();
    if (!left || !uploaded || uploaded->total <= 0) return false;
    float needed = float(uploaded->total - uploaded->value) / kUploadRate;
    return float(*left) < needed * 1.8f + 40.f;
  }

  // The transmitter warns of the step at which the security is told where the
  // upload runs; once the warning is gone the security is on its way there.
  void noticeExposure(PlanContext& ctx) {
    std::string warning = Stringtable::Interaction(ctx.view.world()).ExposureWarning();
    warning = warning.substr(0, warning.find("{0}"));
    if (hintShows(ctx.view, warning)) {
      exposureShown_ = true;
    } else if (exposureShown_ && !ctx.view.hint().empty()) {
      exposureShown_ = false;
      warned_ = true;
      if (visit_.device()) guarded_[visit_.device()] = clock_ + kAfterWarningSeconds;
    }
  }

  // Leaves the device for a crew spot near by, as crew move between spots.
  void walkOn(PlanContext& ctx) {
    visit_.stop();
    ctx.steering.stop();
    stage_ = Stage::MoveOn;
    walked_ = 0;
    spot_.reset();
    qv::SceneObject* self = ctx.view.self();
    reachDevice_.reset();
    if (!self) return;
    if (walkBeside(ctx, self->position())) {
      // To the spot beside it, the upload going on on the way; unless the
      // clothes are to change on the way.
      if (!wantsChange(ctx)) visitFromBeside();
      return;
    }
    // The closest few spots a walk away, the nearer the likelier.
    std::vector<std::pair<float, qv::Vec3>> near;
    for (const qv::Vec3& spot : ctx.view.crewSpots()) {
      float d = flatDistance(self->position(), spot);
      if (d >= kNearestSpot && d <= kFarthestSpot) near.emplace_back(d, spot);
    }
    if (near.empty())
      for (const qv::Vec3& spot : ctx.view.crewSpots()) near.emplace_back(flatDistance(self->position(), spot), spot);
    if (near.empty()) return;
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t choices = std::min<size_t>(near.size(), 3);
    float r = ctx.random.value();
    spot_ = near[std::min(choices - 1, size_t(r * r * float(choices)))].second;
  }

  // Some crew spots stand beside a transmitter, within the ray's reach of it:
  // from there the upload goes on where a crew member would wait anyway.
  bool walkBeside(PlanContext& ctx, qv::Vec3 here) {
    auto carried = ctx.view.carried();
    if (atTerminal_ || fromSpot_ || !carried || carried->value <= 0) return false;
    for (const SeenDevice& d : ctx.view.transmitters()) {
      if (d.object.get() != lastDevice_) continue;
      auto spot = spotBeside(ctx.view, d);
      if (!spot || flatDistance(*spot, here) < 1.f) continue;
      spot_ = spot;
      reachDevice_ = d;
      reachDevice_->standingSpot = *spot;
      return true;
    }
    return false;
  }

  // A crew spot, not the transmitter's own, close enough to it that the ray may reach it.
  std::optional<qv::Vec3> spotBeside(const ClientView& view, const SeenDevice& d) const {
    for (const qv::Vec3& spot : view.crewSpots()) {
      bool tried = std::any_of(outOfReach_.begin(), outOfReach_.end(),
                               [&](const qv::Vec3& o) { return flatDistance(o, spot) < 0.1f; });
      if (!tried && flatDistance(spot, d.position) <= kReachFromSpot &&
          flatDistance(spot, d.standingSpot) >= crew_habits::kAtSpot)
        return spot;
    }
    return std::nullopt;
  }

  // Works the transmitter within reach from the crew spot beside it.
  void visitFromBeside() {
    visit_.start(*reachDevice_, kTransmitterAim);
    reachDevice_.reset();
    fromSpot_ = true;
    crumb_ = 0;
    stage_ = Stage::ToDevice;
  }

  void moveOn(PlanContext& ctx) {
    walked_ += ctx.dt;
    if (wantsChange(ctx) && startChange(ctx)) return;
    if (reachDevice_ && spot_ && ctx.steering.walkTo(ctx.view, *spot_, ctx.dt, ctx.out, 0.35f)) {
      ctx.steering.stop();
      return visitFromBeside();
    }
    if (!spot_ || (!reachDevice_ && ctx.steering.walkTo(ctx.view, *spot_, ctx.dt, ctx.out, kAtSpotRadius)) ||
        walked_ > kWalkPatience) {
      ctx.steering.stop();
      lingerLeft_ = pressed(ctx) ? 0.f : ctx.random.range(0.3f, 1.5f);
      stage_ = Stage::Linger;
    }
  }

  void linger(PlanContext& ctx) {
    lingerLeft_ -= ctx.dt;
    if (lingerLeft_ <= 0) stage_ = Stage::Choose;
  }

  // Seen at a device, told of by a warning, or long enough in these clothes at
  // the transmitters that the security may have noticed; or not yet in green.
  bool wantsChange(PlanContext& ctx) const {
    return seenAtDevice_ || warned_ || stintsInLook_ >= kStintsPerLook || ctx.view.ownColour() != SeenColour::Green;
  }

  // Takes on the clothes of a crew member close by, out of the security's sight:
  // green when it can, for the longer stints green crew members are allowed.
  bool startChange(PlanContext& ctx) {
    if (clock_ - securitySeen_ < 4.f || clock_ < nextChange_) return false;
    qv::SceneObject* self = ctx.view.self();
    if (!self) return false;
    SeenColour own = ctx.view.ownColour();
    const Sighting* best = nullptr;
    float bestCost = 0;
    std::vector<Sighting> seen = ctx.view.inSight(kChangeReach * 1.5f);
    for (const Sighting& s : seen) {
      // Only for a colour, the same one is no change; to shed what was seen,
      // any will do: new hair is a new face.
      bool shedding = seenAtDevice_ || warned_ || stintsInLook_ >= kStintsPerLook;
      if (s.colour == SeenColour::Other || (s.colour == own && own != SeenColour::Green && !shedding)) continue;
      // One who waits can be reached at a walk.
      if (!waiting_.count(s.body.get())) continue;
      float cost = flatDistance(self->position(), s.position) + (s.colour == SeenColour::Green ? 0.f : 4.f);
      if (cost > kChangeReach + 4.f) continue;
      if (!best || cost < bestCost) best = &s, bestCost = cost;
    }
    if (!best) return false;
    visit_.stop();
    ctx.steering.stop();
    changeWith_ = best->body;
    changeStarted_ = clock_;
    glanced_ = false;
    stage_ = Stage::Change;
    return true;
  }

  // Up to a step from the crew member, a look around, and the clothes are
  // changed within a moment: no one has seen the one in the old clothes go.
  void change(PlanContext& ctx) {
    qv::SceneObject* other = changeWith_.get();
    qv::SceneObject* self = ctx.view.self();
    if (!other || !self || clock_ - changeStarted_ > 10.f) return changed(false);
    if (!glanced_) {
      if (!ctx.steering.walkTo(ctx.view, other->position(), ctx.dt, ctx.out, kGlanceFrom)) return;
      ctx.steering.stop();
      glanced_ = true;
      return startGlance(ctx, GlanceFor::Change);
    }
    if (!approach_.active())
      approach_.start(other, Stringtable::Interaction(ctx.view.world()).InteractCrewSaboteur(), 3.f, /*mayRun=*/false);
    if (securityInSight()) {
      approach_.start(nullptr, {}, 0);
      return changed(false);
    }
    auto result = approach_.step(ctx);
    if (result != FigureApproach::Result::Approaching) changed(result == FigureApproach::Result::Pressed);
  }

  void changed(bool done) {
    if (done) {
      seenAtDevice_ = warned_ = false;
      stintsInLook_ = 0;
    }
    nextChange_ = clock_ + (done ? 20.f : 5.f);
    stage_ = Stage::Choose;
  }

  void startGlance(PlanContext& ctx, GlanceFor purpose) {
    glanceFor_ = purpose;
    glanceStarted_ = clock_;
    glanceYaw_ = 0;
    glanceSide_ = ctx.random.value() < 0.5f ? -1.f : 1.f;
    if (qv::SceneObject* eye = ctx.view.camera()) glanceYaw_ = std::atan2(eye->forward().x, eye->forward().z);
    stage_ = Stage::Glance;
  }

  // Looks back over one shoulder, then over the other, and turns to the front
  // again, as a person does; a body spinning on the spot would catch any eye.
  void glance(PlanContext& ctx) {
    float t = (clock_ - glanceStarted_) / kGlanceSeconds;
    if (qv::SceneObject* eye = ctx.view.camera()) {
      // At an even pace: out to one side, across to the other, back to the front.
      float turned = std::min(t, 1.f) * 4.f * kLookBackDegrees;
      float off = turned < kLookBackDegrees       ? turned
                  : turned < 3 * kLookBackDegrees ? 2 * kLookBackDegrees - turned
                                                  : turned - 4 * kLookBackDegrees;
      float yaw = glanceYaw_ + glanceSide_ * off * qv::deg2rad;
      ctx.steering.lookAt(ctx.view, eye->position() + qv::Vec3{std::sin(yaw), -0.05f, std::cos(yaw)}, ctx.dt, ctx.out);
    }
    bool seen = securitySeen_ >= glanceStarted_;
    if (t < 1.f && !seen) return;
    if (glanceFor_ == GlanceFor::Change) {
      if (seen) return changed(false);
      stage_ = Stage::Change;
      return;
    }
    if (seen) return walkOn(ctx);
    stage_ = Stage::Stint;
  }

  // Blue crew members look over the shoulder now and then; the others never do.
  void turnHead(PlanContext& ctx) {
    using namespace crew_habits;
    if (!turnsHead(ctx.view.ownColour())) {
      headTimer_ = 0;
      return;
    }
    headTimer_ -= ctx.dt;
    if (headTimer_ <= 0) {
      headTurned_ = !headTurned_;
      headTimer_ = headTurned_ ? ctx.random.range(kShortestHeadTurn, kLongestHeadTurn)
                               : ctx.random.range(kShortestHeadForward, kLongestHeadForward);
    }
    ctx.out.shoulderCheck = headTurned_;
  }

  Stage stage_ = Stage::Choose;
  DeviceVisit visit_;
  FigureApproach approach_;
  bool atTerminal_ = true, uploading_ = false, lastWasTransmitter_ = false, justWorked_ = false;
  float crumb_ = 0, stintLeft_ = 0, stood_ = 0, walked_ = 0, lingerLeft_ = 0;
  bool stayedOn_ = false;  // this stint went on after a look around
  bool lastFromSpot_ = false;  // the last stint was from a crew spot beside the device
  bool fromSpot_ = false;  // working from a crew spot beside the device
  std::optional<SeenDevice> reachDevice_;  // the transmitter within reach of the spot walked to
  std::vector<qv::Vec3> outOfReach_;
  int stintsInLook_ = 0;   // transmitter stints since the last change of clothes
  bool warned_ = false;    // an upload warning told the security where it worked
  bool exposureShown_ = false;
  qv::Ref<qv::SceneObject> changeWith_;
  float changeStarted_ = 0;
  bool glanced_ = false;
  GlanceFor glanceFor_ = GlanceFor::Stay;
  float glanceStarted_ = 0, glanceYaw_ = 0, glanceSide_ = 1;
  std::optional<qv::Vec3> spot_;
  qv::SceneObject* lastDevice_ = nullptr;
  std::set<qv::SceneObject*> emptyTerminals_, unreachable_;
  float clock_ = 0, sinceLook_ = kLookEvery;  // a look at once
  float securitySeen_ = -1e9f;
  qv::Vec3 securityAt_, securityFacing_;
  float securityStillSince_ = 0;
  qv::Vec3 securityStillAt_{1e9f, 0, 1e9f};  // where the security was last found to stand
  std::map<const qv::SceneObject*, float> guarded_;  // device -> until when the security may keep watch there
  struct Watch {
    float since, lastSeen;  // the security first and last seen about the transmitter
    bool kept = false;      // long enough, or standing, to be keeping watch
  };
  std::map<const qv::SceneObject*, Watch> watches_;  // transmitter -> the security about it, until seen elsewhere
  bool seenAtDevice_ = false;
  float nextChange_ = 0;
  float headTimer_ = 20.f;
  bool headTurned_ = false;
  std::map<const qv::SceneObject*, qv::Vec3> seenAt_;  // where each figure stood at the last look
  std::set<const qv::SceneObject*> waiting_;          // those that had not moved since the look before
};

}  // namespace

std::unique_ptr<Plan> makeTraitorPlan(PlanKind kind) {
  switch (kind) {
    case PlanKind::Upload: return std::make_unique<Upload>();
    case PlanKind::Disguise: return std::make_unique<Disguise>();
    case PlanKind::Crew: return std::make_unique<Crew>();
    case PlanKind::Blend: return std::make_unique<Blend>();
    default: return nullptr;
  }
}

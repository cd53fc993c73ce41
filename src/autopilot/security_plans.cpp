// The security's plans: make the rounds of the terminals reading what they
// hold, accuse figures (crew members only, or the traitor: the one plan that
// is told which figure that is), or watch the figures and accuse the one whose
// behaviour gives it away.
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
qv::SceneObject* traitorFigure(const ClientView& view) { return view.toldOtherPlayer(); }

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

// What the eyes keep of one figure while it is watched: where it stood and
// for how long, how fast it went, and the evidence against it.
struct Track {
  qv::Ref<qv::SceneObject> body;
  float lastSeen = -1e9f;
  qv::Vec3 lastPosition;
  float speed = 0;          // smoothed, metres a second over the floor
  float runningFor = 0;     // seconds seen going faster than a crew member walks
  float stillSince = -1;    // when the current stand-still began; -1 while moving
  qv::Vec3 stillAt;
  const void* suit = nullptr;
  size_t look = 0;
  SeenColour colour = SeenColour::Other;
  bool headTurned = false;
  std::map<const qv::SceneObject*, float> atDevice;  // device -> when last seen standing there
  float suspicion = 0;
  float fromThisStandStill = 0;  // of the suspicion, what the current stand-still added
  bool cleared = false;          // blamed once and it was a crew member
};

// Watches the figures it can see, keeps a suspicion score for each from what
// crew members never do, goes where the warnings' route points, and blames
// the figure whose score is high enough for the wrong accusations left.
class Deduce final : public Plan {
 public:
  void decide(PlanContext& ctx) override {
    clock_ += ctx.dt;
    if (pause_ > 0) pause_ -= ctx.dt;
    sinceLook_ += ctx.dt;
    if (sinceLook_ >= kLookEvery) {
      watch(ctx, sinceLook_);
      sinceLook_ = 0;
    }
    noticeWarning(ctx);
    if (approach_.active()) return pursue(ctx);
    if (pause_ <= 0)
      if (Track* suspect = ripeSuspect(ctx)) {
        approach_.start(suspect->body.get(), Stringtable::Interaction(ctx.view.world()).InteractCrewSecurity(),
                        kApproachPatience);
        accusing_ = suspect;
        return pursue(ctx);
      }
    if (Track* followed = worthFollowing()) return follow(ctx, *followed);
    patrol(ctx);
  }

 private:
  static constexpr float kLookEvery = 0.2f;
  // Seen again within this time, a figure is the same one the eyes followed.
  static constexpr float kContinuity = 1.5f;
  static constexpr float kStillSpeed = 0.25f;
  static constexpr float kStayedMemory = 20.f;
  static constexpr float kAtDevice = 1.8f;
  // Scores: enough to follow a figure, and to blame it.
  static constexpr float kFollowScore = 4.f;
  static constexpr float kBlameScore = 20.f;
  static constexpr float kLastChanceScore = 30.f;
  static constexpr float kPostSeconds = 14.f;
  static constexpr float kMostFromOneStandStill = 9.f;
  static constexpr float kJamDistance = 1.f;
  static constexpr float kFollowDistance = 5.f;

  void watch(PlanContext& ctx, float dt) {
    for (const Sighting& s : ctx.view.inSight()) {
      Track& t = tracks_[s.body.get()];
      bool continuous = clock_ - t.lastSeen <= kContinuity;
      // Out of view, a body that changed its looks is a stranger to the eyes.
      if (!continuous && t.look != s.look) t = Track{};
      // Out of view for a while and found where it stood: it stood there all along.
      bool stayed = !continuous && t.body && t.stillSince >= 0 && clock_ - t.lastSeen < kStayedMemory &&
                    flatDistance(s.position, t.lastPosition) < kStillSpeed;
      if (stayed) {
        t.lastPosition = s.position;
        judge(ctx, t, s, kLookEvery);
      } else if (!continuous) {
        t.body = s.body;
        t.stillSince = -1;
        t.speed = 0;
        t.runningFor = 0;
        t.headTurned = false;
      } else {
        float moved = flatDistance(s.position, t.lastPosition) / std::max(clock_ - t.lastSeen, dt);
        t.speed += (moved - t.speed) * 0.5f;
        judge(ctx, t, s, std::min(clock_ - t.lastSeen, kContinuity));
      }
      t.lastSeen = clock_;
      t.lastPosition = s.position;
      t.suit = s.suit;
      t.look = s.look;
      t.colour = s.colour;
    }
  }

  // Evidence from one look at a figure seen a moment ago.
  void judge(PlanContext& ctx, Track& t, const Sighting& s, float dt) {
    using namespace crew_habits;
    if (t.suit && s.suit != t.suit) t.suspicion += 100.f;  // a crew member never changes clothes
    t.runningFor = t.speed > kRunningSpeed ? t.runningFor + dt : 0;
    if (t.runningFor > 0.6f) t.suspicion += 4.f * dt;
    bool turned = s.headTwist > kHeadTurnedDegrees;
    if (turned && !t.headTurned && !turnsHead(s.colour)) t.suspicion += 6.f;
    t.headTurned = turned;

    if (t.speed > kStillSpeed) {
      t.stillSince = -1;
      t.fromThisStandStill = 0;
      return;
    }
    if (t.stillSince < 0) {
      t.stillSince = clock_;
      t.stillAt = s.position;
    }
    float still = clock_ - t.stillSince;
    float factor = waitFactor(s.colour);
    const SeenDevice* terminal = deviceAt(ctx.view.terminals(), t.stillAt);
    const SeenDevice* transmitter = deviceAt(ctx.view.transmitters(), t.stillAt);
    float longest = kLongestAnywhere * factor;
    if (terminal) longest = kLongestAtTerminal * factor;
    if (transmitter) longest = kLongestAtTransmitter * factor;
    // Standing alone: two bodies jammed against each other are crew stuck in a crowd.
    float stood = 0;
    bool atADevice = terminal || transmitter;
    if (!jammed(t)) {
      if (still > longest + 1.f) stood += 2.f * dt;
      if (!atADevice && !nearCrewSpot(ctx.view, t.stillAt) && still > 3.f) stood += 0.6f * dt;
    }
    // Away from the devices one stand-still, however long, says only so much:
    // crew stuck somewhere stand for ever. At a device, crew never overstay.
    if (!atADevice) stood = std::min(stood, kMostFromOneStandStill - t.fromThisStandStill);
    t.fromThisStandStill += stood;
    t.suspicion += stood;
    if (const SeenDevice* device = transmitter ? transmitter : terminal) {
      auto seenBefore = t.atDevice.find(device->object.get());
      // Back at the same device soon after: crew draw their spots at random.
      if (seenBefore != t.atDevice.end() && still < dt * 1.5f && clock_ - seenBefore->second < 60.f &&
          clock_ - seenBefore->second > 5.f)
        t.suspicion += transmitter ? 1.5f : 1.f;
      t.atDevice[device->object.get()] = clock_;
      if (transmitter && still > 2.f) t.suspicion += 0.15f * dt;
    }
  }

  // Another figure stands within arm's length.
  bool jammed(const Track& t) const {
    for (const auto& [body, other] : tracks_)
      if (&other != &t && clock_ - other.lastSeen < 1.f && other.stillSince >= 0 &&
          flatDistance(other.lastPosition, t.lastPosition) < kJamDistance)
        return true;
    return false;
  }

  static const SeenDevice* deviceAt(const std::vector<SeenDevice>& devices, qv::Vec3 where) {
    for (const SeenDevice& d : devices)
      if (flatDistance(d.standingSpot, where) < kAtDevice) return &d;
    return nullptr;
  }

  static bool nearCrewSpot(const ClientView& view, qv::Vec3 where) {
    for (const qv::Vec3& spot : view.crewSpots())
      if (flatDistance(spot, where) < crew_habits::kAtSpot) return true;
    return false;
  }

  // A warning's route names the device the traitor used last: whoever stood
  // there lately is under suspicion, and the security goes to look.
  void noticeWarning(PlanContext& ctx) {
    auto end = ctx.view.routeEnd();
    if (!end) {
      routeShown_ = false;
      return;
    }
    if (routeShown_) return;
    routeShown_ = true;
    routeTarget_ = *end;
    routeUntil_ = clock_ + 30.f;
    const SeenDevice* device = deviceAt(ctx.view.transmitters(), *end);
    if (!device) device = deviceAt(ctx.view.terminals(), *end);
    if (!device) return;
    for (auto& [body, t] : tracks_) {
      auto at = t.atDevice.find(device->object.get());
      if (at != t.atDevice.end()) t.suspicion += clock_ - at->second < 40.f ? 8.f : 3.f;
    }
  }

  int accusationsLeft(const ClientView& view) const {
    int marks = view.accusationMarks();
    if (marks == 0) marks = 3;
    return marks - view.usedAccusationMarks();
  }

  // The figure to blame now, if the evidence is strong enough for what a
  // wrong guess would cost.
  Track* ripeSuspect(PlanContext& ctx) {
    Track* best = nullptr;
    for (auto& [body, t] : tracks_)
      if (t.body && !t.cleared && clock_ - t.lastSeen < 3.f && (!best || t.suspicion > best->suspicion)) best = &t;
    if (!best) return nullptr;
    int left = accusationsLeft(ctx.view);
    float needed = left >= 2 ? kBlameScore : kLastChanceScore;
    // Near the goal a last guess costs less than the upload that is coming.
    if (left == 1) {
      auto up = ctx.view.uploaded();
      if (up && up->total > 0 && up->value >= up->total * 0.8f) needed = kBlameScore;
    }
    return best->suspicion >= needed ? best : nullptr;
  }

  Track* worthFollowing() {
    Track* best = nullptr;
    for (auto& [body, t] : tracks_)
      if (t.body && !t.cleared && clock_ - t.lastSeen < 8.f && t.suspicion >= kFollowScore &&
          (!best || t.suspicion > best->suspicion))
        best = &t;
    return best;
  }

  void pursue(PlanContext& ctx) {
    switch (approach_.step(ctx)) {
      case FigureApproach::Result::Pressed:
        // Still playing afterwards: it was a crew member.
        if (accusing_) {
          accusing_->suspicion = 0;
          accusing_->cleared = true;
        }
        accusing_ = nullptr;
        pause_ = kAfterAccusation;
        break;
      case FigureApproach::Result::GaveUp: accusing_ = nullptr; break;
      case FigureApproach::Result::Approaching: break;
    }
  }

  // Goes after the suspect where the eyes saw it last: out of view, that is
  // all the security knows of where it went.
  void follow(PlanContext& ctx, Track& t) {
    qv::SceneObject* self = ctx.view.self();
    if (!t.body || !self) return patrol(ctx);
    qv::Vec3 seen = t.lastPosition;
    if (flatDistance(self->position(), seen) > kFollowDistance) {
      ctx.steering.walkTo(ctx.view, seen, ctx.dt, ctx.out, kFollowDistance * 0.8f);
      runWhenFar(ctx, seen);
    } else {
      ctx.steering.stop();
    }
    ctx.steering.lookAt(ctx.view, seen + qv::Vec3{0, kChestHeight, 0}, ctx.dt, ctx.out);
  }

  // Goes from post to post, the transmitters most, and at a warning to the
  // device the route shows; at each it looks about.
  void patrol(PlanContext& ctx) {
    qv::SceneObject* self = ctx.view.self();
    if (!self) return;
    if (routeUntil_ > clock_) {
      if (!ctx.steering.walkTo(ctx.view, routeTarget_, ctx.dt, ctx.out, 3.f)) {
        runWhenFar(ctx, routeTarget_);
        return;
      }
      routeUntil_ = 0;
      post_ = routeTarget_;
      postLeft_ = kPostSeconds;
      scanFrom_ = clock_;
    }
    if (!post_ || postLeft_ <= 0) choosePost(ctx);
    if (!post_) return;
    if (!ctx.steering.walkTo(ctx.view, *post_, ctx.dt, ctx.out, 1.f)) {
      runWhenFar(ctx, *post_);
      scanFrom_ = clock_;
      return;
    }
    postLeft_ -= ctx.dt;
    // Looks across the room: a slow sweep around the way it came to face.
    float yaw = std::sin((clock_ - scanFrom_) * 0.7f) * 75.f * qv::deg2rad + scanYaw_;
    qv::SceneObject* eye = ctx.view.camera();
    if (eye) ctx.steering.lookAt(ctx.view, eye->position() + qv::Vec3{std::sin(yaw), -0.05f, std::cos(yaw)}, ctx.dt, ctx.out);
  }

  void choosePost(PlanContext& ctx) {
    const auto& transmitters = ctx.view.transmitters();
    const auto& terminals = ctx.view.terminals();
    std::vector<const SeenDevice*> posts;
    for (const SeenDevice& d : transmitters) posts.insert(posts.end(), 3, &d);
    for (const SeenDevice& d : terminals) posts.push_back(&d);
    if (posts.empty()) return;
    const SeenDevice* pick = posts[size_t(ctx.random.range(0, int(posts.size())))];
    // A few steps back from the device, facing it: the spot and the room in view.
    qv::Vec3 out = pick->standingSpot - pick->position;
    out.y = 0;
    float len = qv::length(out);
    qv::Vec3 dir = len > 1e-3f ? out / len : qv::Vec3{0, 0, 1};
    post_ = pick->standingSpot + dir * 3.f;
    postLeft_ = kPostSeconds * ctx.random.range(0.7f, 1.3f);
    scanYaw_ = std::atan2(-dir.x, -dir.z);
  }

  std::map<const qv::SceneObject*, Track> tracks_;
  FigureApproach approach_;
  Track* accusing_ = nullptr;
  float clock_ = 0, sinceLook_ = 0, pause_ = 0;
  bool routeShown_ = false;
  qv::Vec3 routeTarget_;
  float routeUntil_ = 0;
  std::optional<qv::Vec3> post_;
  float postLeft_ = 0, scanFrom_ = 0, scanYaw_ = 0;
};

}  // namespace

std::unique_ptr<Plan> makeSecurityPlan(PlanKind kind) {
  switch (kind) {
    case PlanKind::Inspect: return std::make_unique<Inspect>();
    case PlanKind::AccuseWrong: return std::make_unique<Accuse>(false);
    case PlanKind::AccuseTraitor: return std::make_unique<Accuse>(true);
    case PlanKind::Deduce: return std::make_unique<Deduce>();
    default: return nullptr;
  }
}

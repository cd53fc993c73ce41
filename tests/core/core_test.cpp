/*
 * Exercises the engine's world through its public calls: callback order, deferred destruction,
 * activation, transforms, routines, messages, random numbers, input and JSON scenes. Tests that
 * need a world build their own from quietOptions and step it by calling frame, so the test decides
 * when callbacks, routines and queued loads advance. The helper components write what happens to
 * them into journals, logs or counters, which the assertions compare with exact lists, counts or
 * frame numbers. Scene tests write JSON into a temporary folder, load it through a world whose
 * registry knows Mover, and search the captured log for reports on bad data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "engine/core/world.h"
#include "engine/math/math.h"

using namespace qv;

namespace {

// Compares by distance because rotated positions carry float rounding; a NaN coordinate makes the
// result false.
bool near(Vec3 a, Vec3 b) { return distance(a, b) < 1e-4f; }

// Worlds made from these options name the same data folder, so persistentSettings has to stay
// false or keys set by one test could show up in another.
WorldOptions quietOptions(const std::string& assets = "") {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-core-test";
  o.assetsFolder = assets;
  return o;
}

// Records its callbacks into a shared journal.
struct Recorder : Component {
  // Not owned. The vector must still exist whenever a callback can run, including onDestroy when
  // the world goes away.
  std::vector<std::string>* journal = nullptr;
  std::string label;
  // Writes entries such as "A:start". With no journal set the callback goes unrecorded, which is
  // why the awake and enable that run inside addComponent leave no trace in the first test.
  void note(const std::string& what) {
    if (journal) journal->push_back(label + ":" + what);
  }
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void lateUpdate() override { note("late"); }
  void fixedUpdate() override { note("fixed"); }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
};

}  // namespace

TEST(World, CallbacksRunInFrameOrderAndDestructionWaitsForTheEndOfTheFrame) {
  World w(quietOptions());
  // Declared after the world, so it is destroyed first. That works here because the recorder is
  // already gone by the third frame, before the journal leaves scope.
  std::vector<std::string> j;
  SceneObject* o = w.createObject("A");
  auto* r = o->addComponent<Recorder>();
  // Fields set after creation: awake already happened with no journal.
  r->journal = &j;
  r->label = "A";
  w.frame(0.02);
  EXPECT_EQ(j, (std::vector<std::string>{"A:start", "A:update", "A:late"}))
      << "a fixed step runs only for started components";
  j.clear();
  // The component started in the previous frame, so this one gives it a fixed step, and that step
  // comes before update.
  w.frame(0.02);
  EXPECT_EQ(j, (std::vector<std::string>{"A:fixed", "A:update", "A:late"}));
  j.clear();

  Ref<SceneObject> ref(o);
  Ref<Recorder> cref(r);
  // Only marks the object: it still gets one full frame of callbacks, then disable and destroy at
  // the end of that frame, and both references turn false.
  w.destroy(o);
  EXPECT_TRUE(ref) << "still there until the end of the frame";
  w.frame(0.02);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(cref);
  EXPECT_EQ(j, (std::vector<std::string>{"A:fixed", "A:update", "A:late", "A:disable", "A:destroy"}));

  // A new object in the freed slot is not reached through the old reference.
  SceneObject* b = w.createObject("B");
  EXPECT_FALSE(ref);
  EXPECT_EQ(Ref<SceneObject>(b).get(), b);
}

TEST(World, InactiveObjectsSleepUntilActivated) {
  std::vector<std::string> j;  // before the world: its destruction still writes "destroy"
  World w(quietOptions());
  SceneObject* parent = w.createObject("P");
  parent->setActive(false);
  // The child is active itself; it sleeps only because its parent is inactive.
  SceneObject* child = w.createObject("C", parent);
  // The raw pointer lets the journal and label be set before the component is attached, so that
  // awake is recorded too. Nothing owns the component until attach takes it back below.
  auto* r = std::make_unique<Recorder>().release();
  r->journal = &j;
  r->label = "C";
  child->attach(std::unique_ptr<Component>(r));
  w.frame();
  EXPECT_TRUE(j.empty());
  EXPECT_EQ(w.find("C"), nullptr) << "find sees active objects only";
  EXPECT_EQ(w.findIncludingInactive("C"), child);
  parent->setActive(true);
  w.frame();
  EXPECT_EQ(j, (std::vector<std::string>{"C:awake", "C:enable", "C:start", "C:update", "C:late"}));
  j.clear();
  // No frame follows: disabling must reach the child's component within setActive itself.
  parent->setActive(false);
  EXPECT_EQ(j, (std::vector<std::string>{"C:disable"}));
}

namespace {

struct Walker : Component {
  int updates = 0;
  void update() override { ++updates; }
};
// Overrides lateUpdate itself and takes update from its base, so one object covers both ways of
// having an override.
struct LateWalker : Walker {
  int lates = 0;
  void lateUpdate() override { ++lates; }
};

}  // namespace

// The world calls a callback only where a class overrides it: through a base
// class too, and for a component attached without its type every callback.
TEST(World, CallsWhatAClassOverridesWhereverItIsOverridden) {
  World w(quietOptions());
  auto* inherited = w.createObject("A")->addComponent<LateWalker>();
  EXPECT_TRUE(inherited->overrides(kUpdateCallback)) << "through the base class";
  EXPECT_TRUE(inherited->overrides(kLateUpdateCallback));
  EXPECT_FALSE(inherited->overrides(
      CallbackBits(kFixedUpdateCallback | kAnimatorMoveCallback | kTriggerCallbacks | kTriggerStayCallback)));
  EXPECT_FALSE(w.createObject("B")->addComponent<Component>()->overrides(kAllCallbacks));
  auto* untyped = static_cast<LateWalker*>(w.createObject("C")->attach(std::make_unique<LateWalker>()));
  EXPECT_TRUE(untyped->overrides(kAllCallbacks)) << "made without its type: every callback";
  w.frame(0.02);
  w.frame(0.02);
  // Being registered for every callback must not change how often one runs: two frames give 2 and
  // 2 for both components.
  for (LateWalker* c : {inherited, untyped}) {
    EXPECT_EQ(c->updates, 2);
    EXPECT_EQ(c->lates, 2);
  }
}

TEST(World, TwoWorldsShareNothing) {
  struct Counter {
    int value = 0;
  };
  World a(quietOptions()), b(quietOptions());
  // state hands out one instance per world and type, so writing 5 through this reference leaves
  // the other world's at its default of 0.
  a.state<Counter>().value = 5;
  EXPECT_EQ(b.state<Counter>().value, 0);
  a.settings().setInt("k", 1);
  EXPECT_FALSE(b.settings().has("k"));
  a.createObject("Only in A");
  EXPECT_EQ(b.find("Only in A"), nullptr);
}

// The world pose is kept between reads: every change anywhere up the chain
// must show, exactly as a pose worked out afresh from the same local values.
TEST(Transform, KeptWorldPoseFollowsEveryChangeUpTheChain) {
  World w(quietOptions());
  SceneObject* a = w.createObject("A");
  SceneObject* b = w.createObject("B", a);
  SceneObject* c = w.createObject("C", b);
  SceneObject* other = w.createObject("Other");
  // A position and scale of its own make the later move under this parent change the world pose of
  // everything below it.
  other->setPosition({0, 5, 0});
  other->setLocalScale({2, 2, 2});
  c->setLocalPosition({0, 1, 2});
  // The changes add up: each runs on the chain the earlier ones left behind. The last but one
  // moves the middle object under Other while keeping its local values, so the final change runs
  // with Other as the root.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"root local position", [&] { a->setLocalPosition({3, 0, 0}); }},
      {"middle local rotation", [&] { b->setLocalRotation(euler(0, 30, 0)); }},
      {"root local scale", [&] { a->setLocalScale({1, 2, 1}); }},
      {"middle euler angles", [&] { b->setLocalEulerAngles({10, 0, 5}); }},
      {"root world rotation", [&] { a->setRotation(euler(0, 0, 20)); }},
      {"middle world position", [&] { b->setPosition({1, 1, 1}); }},
      {"root rotate", [&] { a->rotate({0, 15, 0}); }},
      {"middle translate", [&] { b->translate({0, 0, 1}); }},
      {"middle look", [&] { b->lookAt({5, 0, 5}); }},
      {"middle to another parent", [&] { b->setParent(other, false); }},
      {"own world position", [&] { c->setPosition({4, 4, 4}); }},
  };
  for (const auto& [what, change] : changes) {
    (void)c->position(), (void)c->rotation(), (void)c->lossyScale();  // kept
    change();
    // The same chain built afresh, nothing kept.
    World fresh(quietOptions());
    // Null for the first object, which makes it a root; after that it is the parent of the next
    // one.
    SceneObject* copy = nullptr;
    // Walks from root to leaf through the current parents, so it follows the switch from A to
    // Other. It relies on the chain being exactly three objects deep.
    for (const SceneObject* o : {c->parent()->parent(), c->parent(), c}) {
      SceneObject* n = fresh.createObject(o->name(), copy);
      n->setLocalPosition(o->localPosition());
      n->setLocalRotation(o->localRotation());
      n->setLocalScale(o->localScale());
      copy = n;
    }
    // Exact equality is meant: both chains start from the same local values, and a tolerance could
    // hide a slightly stale pose.
    EXPECT_EQ(c->position(), copy->position()) << what;
    EXPECT_EQ(c->rotation(), copy->rotation()) << what;
    EXPECT_EQ(c->lossyScale(), copy->lossyScale()) << what;
  }
}

TEST(Transform, HierarchyKeepsWorldPoseAndConvertsDirections) {
  World w(quietOptions());
  SceneObject* p = w.createObject("P");
  p->setPosition({10, 0, 0});
  p->setRotation(euler(0, 90, 0));
  SceneObject* c = w.createObject("C");
  c->setPosition({10, 0, 5});
  c->setParent(p);  // world pose kept
  EXPECT_TRUE(near(c->position(), Vec3(10, 0, 5)));
  // A yaw of 90 degrees turns P's forward to +x and its right to -z. C lies 5 along +z from P,
  // which is 5 against P's right, hence -5 on local x.
  EXPECT_TRUE(near(c->localPosition(), Vec3(-5, 0, 0)));
  EXPECT_TRUE(near(p->forward(), Vec3(1, 0, 0)));
  EXPECT_TRUE(near(p->inverseTransformPoint(p->transformPoint({1, 2, 3})), Vec3(1, 2, 3)));
  EXPECT_EQ(p->findChild("C"), c);
  EXPECT_EQ(w.find("P/C"), c);
}

// ---------------------------------------------------------------- routines

namespace {
// Logs each step with the frame it ran in, so tests can check both the order and the timing of
// resumption.
struct Waiter : Component {
  std::vector<std::pair<std::string, int64_t>> log;
  Routine waitFor(double s) {
    log.push_back({"begin", world().time().frameCount});
    // Even a wait of 0 seconds suspends: the routine goes on in the next frame, not in the one
    // that started it.
    co_await wait::seconds(s);
    log.push_back({"after", world().time().frameCount});
  }
  Routine nested() {
    co_await waitFor(0);
    log.push_back({"outer", world().time().frameCount});
  }
  bool flag = false;
  Routine untilFlag() {
    // The condition reads a member through this, so the routine must not outlive its component.
    co_await wait::until([this] { return flag; });
    log.push_back({"flag", world().time().frameCount});
  }
};
}  // namespace

TEST(Routines, WaitsEndOnTheRightFrame) {
  struct Case {
    double seconds;
    int64_t resumeFrame;  // started in frame 1
  };
  // The expected frames correspond to a default step of 1/60 second: 0.5 seconds is 30 frames, and
  // 1 + 30 = 31. Waits of 0 and of one step both end in frame 2.
  for (Case c : {Case{0, 2}, Case{1.0 / 60, 2}, Case{0.5, 31}}) {
    World w(quietOptions());
    auto* x = w.createObject("W")->addComponent<Waiter>();
    w.frame();
    x->startRoutine(x->waitFor(c.seconds));
    ASSERT_EQ(x->log.size(), 1u) << "runs at once up to its first wait";
    for (int i = 0; i < 60; ++i) w.frame();
    ASSERT_EQ(x->log.size(), 2u);
    EXPECT_EQ(x->log[1].second, c.resumeFrame) << "wait " << c.seconds;
  }
}

TEST(Routines, NestedUntilAndStopping) {
  World w(quietOptions());
  SceneObject* o = w.createObject("W");
  auto* x = o->addComponent<Waiter>();
  w.frame();
  x->startRoutine(x->nested());
  w.frame();
  // Begin, after and outer: the awaiting routine continues in the same frame in which the inner
  // one ends.
  ASSERT_EQ(x->log.size(), 3u);
  EXPECT_EQ(x->log[2].first, "outer");

  auto h = x->startRoutine(x->untilFlag());
  w.frame();
  EXPECT_TRUE(w.routines().running(h));
  x->flag = true;
  w.frame();
  EXPECT_EQ(x->log.back().first, "flag");
  EXPECT_FALSE(w.routines().running(h));

  // Stopped by handle, and with the owner.
  x->flag = false;
  auto h2 = x->startRoutine(x->untilFlag());
  x->stopRoutine(h2);
  x->flag = true;
  w.frame();
  // The log holds four entries here, the last being "flag", which gives "flag4". Had the stopped
  // routine resumed, it would have added a fifth and given "flag5".
  EXPECT_NE(x->log.back().first + std::to_string(x->log.size()), "flag5");
  auto h3 = x->startRoutine(x->waitFor(10));
  w.destroy(o);
  w.frame();
  w.frame();
  EXPECT_FALSE(w.routines().running(h3));
  // Covers the finished routines as well as the stopped ones: none may stay in the list.
  EXPECT_EQ(w.routines().count(), 0u);
}

TEST(Routines, GameTimeWaitFollowsTimeScaleAndRealTimeDoesNot) {
  struct Both : Component {
    int game = 0, real = 0;
    Routine g() { co_await wait::seconds(1); game = 1; }
    Routine r() { co_await wait::realSeconds(1); real = 1; }
  };
  World w(quietOptions());
  w.mutableTime().timeScale = 0.5f;
  auto* b = w.createObject("B")->addComponent<Both>();
  b->startRoutine(b->g());
  b->startRoutine(b->r());
  // At 1/60 second a frame, 70 frames are about 1.17 real seconds but only 0.58 game seconds at
  // half speed. The 60 further frames bring game time to about 1.08.
  for (int i = 0; i < 70; ++i) w.frame();
  EXPECT_EQ(b->real, 1);
  EXPECT_EQ(b->game, 0);
  for (int i = 0; i < 60; ++i) w.frame();
  EXPECT_EQ(b->game, 1);
}

// ---------------------------------------------------------------- messages, random, input

TEST(Messages, DeliveredByNameAndUnknownNamesIgnored) {
  World w(quietOptions());
  SceneObject* o = w.createObject("M");
  struct Receiver : Component {
    float got = 0;
    Vec3 v;
    void awake() override {
      // Offered in awake, which has run by the time addComponent returns, so messages arrive
      // without a frame. std::get throws if the argument holds another type, so the sender must
      // pass a float here.
      offer("SetValue", [this](const MessageArg& a) { got = std::get<float>(a); });
      offer("SetVector", [this](const MessageArg& a) { v = std::get<Vec3>(a); });
    }
  };
  auto* r = o->addComponent<Receiver>();
  o->sendMessage("SetValue", 2.5f);
  o->sendMessage("SetVector", Vec3{1, 2, 3});
  o->sendMessage("NobodyOffersThis");
  EXPECT_EQ(r->got, 2.5f);
  EXPECT_EQ(r->v, Vec3(1, 2, 3));
}

TEST(RandomGenerator, RangesAndDeterminism) {
  Random a(42), b(42);
  bool sawMin = false;
  for (int i = 0; i < 2000; ++i) {
    int v = a.range(0, 3);
    EXPECT_EQ(v, b.range(0, 3));
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3) << "integer ranges exclude the upper bound";
    sawMin |= v == 0;
    float f = a.range(0.5f, 1.0f);
    // The result is dropped; the draw keeps b in step with a, or the next integer comparison would
    // fail.
    b.range(0.5f, 1.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 1.0f);
  }
  EXPECT_TRUE(sawMin);
  // An empty range returns its bound, although the upper bound is otherwise excluded.
  EXPECT_EQ(a.range(5, 5), 5);
}

TEST(InputState, ButtonEdgesAndClampedAxes) {
  World w(quietOptions());
  auto s1 = std::make_shared<ScriptedInput>(), s2 = std::make_shared<ScriptedInput>();
  w.input().addSource(s1);
  w.input().addSource(s2);
  s1->setAxis("Horizontal", 1);
  s2->setAxis("Horizontal", 1);
  s1->setAxis("Mouse X", 3);
  s2->setAxis("Mouse X", 4);
  s1->hold("Interact");
  w.frame();
  // Sources are summed: 1 + 1 is clamped to 1 for this axis, while the mouse axis below keeps 3 +
  // 4 = 7.
  EXPECT_EQ(w.input().axis("Horizontal"), 1.f);
  EXPECT_EQ(w.input().axis("Mouse X"), 7.f);
  EXPECT_TRUE(w.input().buttonDown("Interact"));
  w.frame();
  EXPECT_TRUE(w.input().button("Interact"));
  EXPECT_FALSE(w.input().buttonDown("Interact"));
  s1->release("Interact");
  s2->tap("Cancel");
  w.frame();
  EXPECT_TRUE(w.input().buttonUp("Interact"));
  EXPECT_TRUE(w.input().buttonDown("Cancel"));
  w.frame();
  EXPECT_FALSE(w.input().button("Cancel")) << "a tap lasts one frame";
}

// ---------------------------------------------------------------- scene data

namespace {
// The defaults matter: a speed of 1 is what a test expects when the scene gives a value of the
// wrong type.
struct Mover : Component {
  float speed = 1;
  std::string label;
  Vec3 offset;
  Ref<SceneObject> target;
  std::vector<float> steps;
  bool targetSeenAtAwake = false;
  // Remembers whether the reference was already resolved at this moment; reading target after the
  // load could not tell.
  void awake() override { targetSeenAtAwake = bool(target); }
};

struct SceneFixture : ::testing::Test {
  // One folder per test and process: ctest runs tests side by side.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("qv-core-scenes-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                               "-" + std::to_string(::getpid()));
  void TearDown() override { std::filesystem::remove_all(dir); }
  void SetUp() override {
    // Clears what an interrupted run with the same process id may have left behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "templates");
  }
  // The path is relative to the test's folder, and its directory must exist already; SetUp makes
  // only the root and templates.
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel) << text;
  }
  // Component types are registered before a test loads anything, since scene files refer to them
  // and their fields by these strings.
  std::unique_ptr<World> world() {
    auto w = std::make_unique<World>(quietOptions(dir.string()));
    w->registry()
        .add<Mover>("Mover")
        .field("speed", &Mover::speed)
        .field("label", &Mover::label)
        .field("offset", &Mover::offset)
        .field("target", &Mover::target)
        .field("steps", &Mover::steps);
    // Starts capturing before the first load; later capture calls in the tests read the reports
    // gathered since.
    w->log().capture();
    // List position is the scene index: Menu 0, Station 1, Missing 2. No test writes missing.json,
    // so loading index 2 has to fail.
    w->scenes().setList({{"Menu", "menu.json"}, {"Station", "station.json"}, {"Missing", "missing.json"}});
    return w;
  }
};
}  // namespace

TEST_F(SceneFixture, LoadsObjectsFieldsAndReferencesAndReportsBadDataWithoutStopping) {
  write("menu.json", R"({"objects": [
    {"name": "Root", "position": [1, 2, 3], "children": [
      {"name": "Goal", "tag": "Finish"},
      {"name": "Walker", "components": [
        {"type": "Mover", "speed": 2.5, "label": "w", "offset": [0, 1, 0], "target": "Root/Goal", "steps": [1, 2]},
        {"type": "Teleporter"},
        {"type": "Mover", "speed": "fast", "colour": 3, "target": "#Nowhere"}
      ]}
    ]},
    {"name": "Sleeper", "active": false, "components": [{"type": "Mover"}]},
    42
  ]})");
  auto w = world();
  // Succeeds despite the bad entries: each is reported and skipped while the rest of the scene
  // loads.
  ASSERT_TRUE(w->scenes().loadNow(0));
  SceneObject* walker = w->find("Root/Walker");
  ASSERT_NE(walker, nullptr);
  auto movers = walker->getComponents<Mover>();
  // The unknown type between the two Movers is left out without shifting or dropping either of
  // them.
  ASSERT_EQ(movers.size(), 2u);
  EXPECT_EQ(movers[0]->speed, 2.5f);
  EXPECT_EQ(movers[0]->label, "w");
  EXPECT_EQ(movers[0]->offset, Vec3(0, 1, 0));
  EXPECT_EQ(movers[0]->target.get(), w->find("Root/Goal"));
  EXPECT_TRUE(movers[0]->targetSeenAtAwake) << "references resolve before awake";
  EXPECT_EQ(movers[0]->steps, (std::vector<float>{1, 2}));
  EXPECT_EQ(movers[1]->speed, 1.f) << "a wrong-typed value keeps the default";
  // Walker gives no position, so it sits at its parent's.
  EXPECT_TRUE(near(walker->position(), Vec3(1, 2, 3)));
  EXPECT_EQ(w->findWithTag("Finish")->name(), "Goal");
  EXPECT_NE(w->findIncludingInactive("Sleeper"), nullptr);

  auto cap = w->log().capture();
  EXPECT_TRUE(cap->contains("unknown component \"Teleporter\""));
  EXPECT_TRUE(cap->contains("field \"speed\" of component \"Mover\" has a value of the wrong type"));
  EXPECT_TRUE(cap->contains("unknown field \"colour\""));
  EXPECT_TRUE(cap->contains("\"#Nowhere\" names no object"));
  EXPECT_TRUE(cap->contains("an object entry is not a JSON object"));
}

// A template placed twice in a scene, under different parents, means its own
// parts in each place.
TEST_F(SceneFixture, RelativeReferencesResolveFromTheObjectHoldingTheField) {
  write("menu.json", R"({"objects": [
    {"name": "A", "children": [{"name": "Panel", "template": "Panel"}]},
    {"name": "B", "children": [{"name": "Deeper", "children": [{"name": "Panel", "template": "Panel"}]}]}
  ]})");
  // Paths start at the object holding the component. From Row, "../Label" goes up to Panel and
  // down to Label; from Button, "./../.." goes up through Row to Panel.
  write("templates/Panel.json", R"({"name": "Panel", "children": [
    {"name": "Label"},
    {"name": "Row", "components": [{"type": "Mover", "target": "../Label"}], "children": [
      {"name": "Button", "components": [{"type": "Mover", "target": "./../.."}]}
    ]},
    {"name": "Self", "components": [{"type": "Mover", "target": "."}, {"type": "Mover", "target": "../Nothing"}]}
  ]})");
  auto w = world();
  ASSERT_TRUE(w->scenes().loadNow(0));
  for (const char* panel : {"A/Panel", "B/Deeper/Panel"}) {
    SceneObject* root = w->find(panel);
    ASSERT_NE(root, nullptr) << panel;
    EXPECT_EQ(root->findChild("Row")->getComponent<Mover>()->target.get(), root->findChild("Label")) << panel;
    EXPECT_EQ(root->findChild("Row/Button")->getComponent<Mover>()->target.get(), root) << panel;
    auto self = root->findChild("Self")->getComponents<Mover>();
    EXPECT_EQ(self[0]->target.get(), root->findChild("Self")) << panel;
    // A path that leads nowhere leaves the reference empty and does not affect the other component
    // on the same object.
    EXPECT_FALSE(self[1]->target) << panel;
  }
  EXPECT_TRUE(w->log().capture()->contains("\"../Nothing\" names no object"));
}

TEST_F(SceneFixture, SceneLoadsReplaceSceneObjectsButKeepSurvivors) {
  write("menu.json", R"({"objects": [{"name": "MenuThing"}, {"name": "Manager"}]})");
  write("station.json", R"({"objects": [{"name": "Door", "template": "Crate", "position": [5, 0, 0]}]})");
  write("templates/Crate.json", R"({"name": "Crate", "components": [{"type": "Mover", "speed": 7}]})");
  auto w = world();
  std::vector<std::string> loaded;
  // Registered before the first load, so both scenes are recorded, each as its name followed by
  // its index.
  w->scenes().onLoaded([&](const std::string& n, int i) { loaded.push_back(n + std::to_string(i)); });
  ASSERT_TRUE(w->scenes().loadNow(0));
  w->dontDestroyOnLoad(w->find("Manager"));
  // Returns true once the load is queued; the swap happens inside the next frame, unlike loadNow.
  ASSERT_TRUE(w->scenes().load("Station"));
  EXPECT_NE(w->find("MenuThing"), nullptr) << "the load waits for the next frame";
  w->frame();
  EXPECT_EQ(w->find("MenuThing"), nullptr);
  EXPECT_NE(w->find("Manager"), nullptr);
  SceneObject* door = w->find("Door");
  ASSERT_NE(door, nullptr);
  // The value comes from the template, while the scene entry supplies the object's name and
  // position.
  EXPECT_EQ(door->getComponent<Mover>()->speed, 7.f);
  EXPECT_EQ(loaded, (std::vector<std::string>{"Menu0", "Station1"}));

  SceneObject* clone = w->instantiate("Crate", {1, 0, 0});
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->name(), "Crate(Clone)");
  // A name that climbs out of the folder yields null and a report in the log.
  EXPECT_EQ(w->instantiate("../secrets"), nullptr);
  EXPECT_TRUE(w->log().capture()->contains("is not a valid name"));

  EXPECT_FALSE(w->scenes().loadNow(2));
  EXPECT_TRUE(w->log().capture()->contains("is missing"));
  // A name that is not in the scene list is refused by the call itself, without waiting for a
  // frame.
  EXPECT_FALSE(w->scenes().load("Nope"));
  EXPECT_NE(w->find("Door"), nullptr) << "a failed load keeps the scene in force";
}

/*
 * Tests the animator from its rig up to whole worlds, by stepping frames and reading back bones,
 * root motion and log lines. The path under test runs from the parameters "Speed" and "dance"
 * through a clip and its pose to a movement delta, which is applied to the object, claimed by a
 * handler or just observed. Small helper components stand in for movement and head-turning code
 * and hook into the update, animator-move and late-update steps. Each test owns its worlds, so no
 * state passes from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/animation/animator.h"
#include "engine/animation/register.h"
#include "engine/animation/rig.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

using namespace qv;

namespace {

// Keeps test worlds from writing logs or stored settings. The data folder lies under the system's
// temporary directory and is the same path for every world made here, so a test should not count
// on finding it empty.
WorldOptions quietOptions() {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-animation-test";
  return o;
}

constexpr float frameTime = 1.0f / 60.0f;

// The members initialise in the order they are declared, so the world exists before the body is
// created in it. SetUp builds the rig before it adds the animator, which then finds the bones in
// place. The body faces +z, the direction in which the tests look for movement.
struct AnimatorTest : ::testing::Test {
  World world{quietOptions()};
  SceneObject* body = world.createObject("Body");
  Animator* animator = nullptr;

  void SetUp() override {
    buildRig(*body);
    animator = body->addComponent<Animator>();
  }
  SceneObject* bone(const char* name) { return findDescendant(*body, name); }
};

// Reads the root motion that the animator hands over.
struct RootMotionProbe : Component {
  // One entry per animator step, so the size also tells how often the callback ran. The probe
  // lacks the RootMotionHandler base and therefore watches without claiming the motion.
  std::vector<Vec3> deltas;
  void onAnimatorMove() override {
    deltas.push_back(object().getComponent<Animator>()->deltaPosition());
  }
};

// Takes the root motion over, as movement code does.
struct ClaimingMover : Component, RootMotionHandler {
  int calls = 0;
  void onAnimatorMove() override { ++calls; }
};

// Sets the head's yaw in the frame step or the late-frame step.
struct HeadTurner : Component {
  // Both settings may be changed between frames: one test runs the same component first in the
  // early step and then in the late one.
  bool late = false;
  float yaw = 90;
  void turn() {
    SceneObject* head = findDescendant(object(), headBoneName);
    // Only the yaw is replaced. Pitch and roll are written back as read, so whatever the animation
    // gave them survives the turn.
    Vec3 e = head->localEulerAngles();
    head->setLocalEulerAngles({e.x, yaw, e.z});
  }
  void update() override {
    if (!late) turn();
  }
  void lateUpdate() override {
    if (late) turn();
  }
};

float yawOf(const SceneObject& o) { return o.localEulerAngles().y; }

}  // namespace

// ---------------------------------------------------------------- rig

TEST(Rig, BuildsEveryBoneOnceWithTheHeadFindableByName) {
  World world(quietOptions());
  SceneObject* root = world.createObject("Crew");
  RigBones bones = buildRig(*root);

  // A set drops duplicates, so its size equals the bone count only if every name is unique. The
  // check matters because bones are looked up by name.
  std::set<std::string> names;
  for (const BoneInfo& info : humanoidBones()) {
    SceneObject* b = bones[size_t(info.bone)];
    ASSERT_NE(b, nullptr) << info.name;
    EXPECT_EQ(b->name(), info.name);
    names.insert(info.name);
    // A negative parent index marks a bone that hangs directly on the object given to buildRig.
    SceneObject* expectedParent = info.parent < 0 ? root : bones[size_t(info.parent)];
    EXPECT_EQ(b->parent(), expectedParent) << info.name;
  }
  EXPECT_EQ(names.size(), boneCount);

  SceneObject* head = findDescendant(*root, "Head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head, bones[size_t(Bone::Head)]);
  // The head sits at about the height of a grown person's neck.
  EXPECT_GT(head->position().y, 1.4f);
  EXPECT_LT(head->position().y, 1.8f);

  // Building again adds nothing.
  const size_t before = world.objectCount();
  RigBones again = buildRig(*root);
  EXPECT_EQ(world.objectCount(), before);
  EXPECT_EQ(again, bones);
}

TEST(Rig, TemplateDataMatchesTheBuiltRig) {
  World world(quietOptions());
  // The rig comes from data here instead of code. Both ways must give the same names, parents and
  // rest positions, or a later buildRig would add a second set of bones beside the loaded ones.
  Json doc = {{"name", "Crew"}, {"children", Json::array({rigDocument()})}};
  SceneObject* crew = SceneLoader(world).instantiateTemplate(doc, "rig", nullptr, 0);
  ASSERT_NE(crew, nullptr);
  for (const BoneInfo& info : humanoidBones()) {
    SceneObject* b = findDescendant(*crew, info.name);
    ASSERT_NE(b, nullptr) << info.name;
    const char* parent = info.parent < 0 ? "Crew" : humanoidBones()[size_t(info.parent)].name;
    EXPECT_EQ(b->parent()->name(), parent);
    EXPECT_LT(distance(b->localPosition(), info.restPosition), 1e-5f) << info.name;
  }
  // The loaded bones are what buildRig finds: it adds nothing.
  const size_t before = world.objectCount();
  buildRig(*crew);
  EXPECT_EQ(world.objectCount(), before);
}

// ---------------------------------------------------------------- parameters

TEST_F(AnimatorTest, ParametersKeepTheirValuesAndUnknownNamesAreIgnored) {
  // Capturing starts before the first unknown name is used, because the count of one further down
  // has to cover all three passes of the loop and the reads after it.
  auto capture = world.log().capture();
  EXPECT_EQ(animator->getFloat("Speed"), 0.0f);
  EXPECT_FALSE(animator->getBool("dance"));

  animator->setFloat("Speed", 1.5f);
  animator->setBool("dance", true);
  EXPECT_EQ(animator->getFloat("Speed"), 1.5f);
  EXPECT_TRUE(animator->getBool("dance"));

  // Unknown names and names of the other kind change nothing.
  for (int i = 0; i < 3; ++i) {
    // "Jump" does not exist, while "Speed" and "dance" do exist but as the other kind. A setter
    // that converted between kinds would turn Speed into 0 or dance into false, and the checks
    // below would see it.
    animator->setFloat("Jump", 4);
    animator->setBool("Speed", false);
    animator->setFloat("dance", 0);
  }
  EXPECT_EQ(animator->getFloat("Jump"), 0.0f);
  EXPECT_FALSE(animator->getBool("Jump"));
  EXPECT_EQ(animator->getFloat("Speed"), 1.5f);
  EXPECT_TRUE(animator->getBool("dance"));
  EXPECT_FALSE(animator->hasParameter("Jump"));
  // The parameter names are case-sensitive.
  EXPECT_FALSE(animator->hasParameter("Dance"));
  // Warned about once per name, not on every call.
  EXPECT_EQ(capture->count("\"Jump\""), 1);

  // A value that is not finite is refused.
  animator->setFloat("Speed", std::nanf(""));
  animator->setFloat("Speed", INFINITY);
  EXPECT_EQ(animator->getFloat("Speed"), 1.5f);
  world.frame();
}

// ---------------------------------------------------------------- root motion

struct RootMotionCase {
  float speedParameter;
  float playbackSpeed;
  double dt;
  float metresPerSecond;  // expected forward root motion per second of game time
};

class RootMotion : public ::testing::TestWithParam<RootMotionCase> {};

TEST_P(RootMotion, IsForwardSpeedTimesPlaybackSpeedTimesFrameTime) {
  const RootMotionCase c = GetParam();
  World world(quietOptions());
  SceneObject* body = world.createObject("Body");
  // The quarter turn makes the body's forward direction +x. A delta given in the body's own axes
  // would show up along z and fail, so the test also fixes that deltas are in world space.
  body->setRotation(euler(0, 90, 0));  // facing +x
  buildRig(*body);
  auto* animator = body->addComponent<Animator>();
  auto* probe = body->addComponent<RootMotionProbe>();
  animator->setFloat("Speed", c.speedParameter);
  animator->speed = c.playbackSpeed;

  // Two equal steps must give two equal deltas, which shows that the first frame is no special
  // case. At walking speed and 1/60 s each delta is 1.4 / 60, about 0.023 m.
  world.frame(c.dt);
  world.frame(c.dt);
  ASSERT_EQ(probe->deltas.size(), 2u);
  const Vec3 expected = Vec3(float(c.metresPerSecond * c.dt), 0, 0);
  for (Vec3 d : probe->deltas) EXPECT_LT(distance(d, expected), 1e-5f) << d.x << " " << d.z;
  EXPECT_LT(distance(animator->velocity(), Vec3(c.metresPerSecond, 0, 0)), 1e-3f);
  EXPECT_EQ(animator->deltaRotation(), Quat::identity());
  // The probe does not claim the motion and applyRootMotion is off.
  EXPECT_EQ(body->position(), Vec3::zero());
}

// The fixed points are 0, 1.4 and 3.5 m/s at the parameter values 0, 1 and 2, with straight lines
// between them. A value of 1.5 gives 1.4 + 0.5 * (3.5 - 1.4) = 2.45, and walking at 1.7 times
// playback speed gives 1.4 * 1.7 = 2.38. Values outside the range are held at its ends, and
// playback that is negative or not a number counts as stopped.
INSTANTIATE_TEST_SUITE_P(
    SpeedsAndFrameTimes, RootMotion,
    ::testing::Values(RootMotionCase{0, 1, 1.0 / 60, 0},           // standing
                      RootMotionCase{1, 1, 1.0 / 60, 1.4f},        // walking
                      RootMotionCase{1, 1, 1.0 / 30, 1.4f},        // twice the frame time
                      RootMotionCase{1, 0.5f, 1.0 / 60, 0.7f},     // half playback speed
                      RootMotionCase{1, 1.7f, 1.0 / 60, 2.38f},    // faster playback
                      RootMotionCase{0.5f, 1, 1.0 / 60, 0.7f},     // between stand and walk
                      RootMotionCase{1.5f, 1, 1.0 / 60, 2.45f},    // between walk and run
                      RootMotionCase{2, 1, 1.0 / 60, 3.5f},        // running
                      RootMotionCase{5, 1, 1.0 / 60, 3.5f},        // above running: running
                      RootMotionCase{-1, 1, 1.0 / 60, 0},          // below standing: standing
                      RootMotionCase{1, 0, 1.0 / 60, 0},           // stopped playback
                      RootMotionCase{1, -2, 1.0 / 60, 0},          // negative playback
                      RootMotionCase{1, std::nanf(""), 1.0 / 60, 0}));

struct ApplyCase {
  const char* name;
  bool applyRootMotion;
  bool claimingComponent;
  bool claimingEnabled;
  bool expectMoved;
  int expectClaimCalls;
};

class ApplyRootMotion : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyRootMotion, MovesTheObjectOnlyWhenNobodyTakesTheMotionOver) {
  const ApplyCase c = GetParam();
  World world(quietOptions());
  SceneObject* body = world.createObject("Body");
  buildRig(*body);
  auto* animator = body->addComponent<Animator>();
  animator->applyRootMotion = c.applyRootMotion;
  animator->setFloat("Speed", 1);
  ClaimingMover* mover = nullptr;
  if (c.claimingComponent) {
    // The handler is switched off after it is added, so the disabled case tests that ownership
    // follows from the component being there, not from its being enabled.
    mover = body->addComponent<ClaimingMover>();
    mover->setEnabled(c.claimingEnabled);
  }
  auto* probe = body->addComponent<RootMotionProbe>();

  const int frames = 30;
  for (int i = 0; i < frames; ++i) world.frame(frameTime);

  // Plain components hear about every step in any case.
  EXPECT_EQ(probe->deltas.size(), size_t(frames));
  if (mover) {
    EXPECT_EQ(mover->calls, c.expectClaimCalls);
  }
  // Thirty frames at 1/60 s are half a second, so a walker covers 1.4 * 0.5 = 0.7 m.
  const float walked = 1.4f * frameTime * frames;
  if (c.expectMoved) {
    EXPECT_NEAR(body->position().z, walked, 1e-4f);
  } else {
    EXPECT_EQ(body->position(), Vec3::zero());
  }
}

// Movement needs applyRootMotion and no handler on the object. The expected 30 calls are one per
// frame of the test's loop. A disabled handler gets none, yet the object still stays where it is.
INSTANTIATE_TEST_SUITE_P(
    Owners, ApplyRootMotion,
    ::testing::Values(ApplyCase{"off", false, false, false, false, 0},
                      ApplyCase{"on", true, false, false, true, 0},
                      ApplyCase{"onClaimed", true, true, true, false, 30},
                      ApplyCase{"offClaimed", false, true, true, false, 30},
                      // A switched-off handler still owns the motion (a remote copy).
                      ApplyCase{"onClaimedByDisabled", true, true, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, HandlerMovesTheObjectFromTheDeltaItReceives) {
  struct Follower : Component, RootMotionHandler {
    void onAnimatorMove() override {
      object().setPosition(object().position() + object().getComponent<Animator>()->deltaPosition());
    }
  };
  body->addComponent<Follower>();
  animator->applyRootMotion = true;  // the handler's claim wins: moved once, not twice
  animator->setFloat("Speed", 1);
  // One step of 0.1 s at 1.4 m/s is 0.14 m. If the animator applied the motion as well as the
  // handler, the result would be 0.28 m.
  world.frame(0.1);
  EXPECT_NEAR(body->position().z, 0.14f, 1e-5f);
}

// ---------------------------------------------------------------- clips and poses

TEST_F(AnimatorTest, SpeedChoosesTheClip) {
  // The samples keep clear of the switching points: Stand gives way to Walk somewhere between 0.3
  // and 0.8, and Walk to Run between 1.4 and 1.7. Moving a threshold inside those gaps breaks
  // nothing here.
  const std::pair<float, const char*> cases[] = {
      {0, "Stand"}, {0.3f, "Stand"}, {0.8f, "Walk"}, {1, "Walk"}, {1.4f, "Walk"}, {1.7f, "Run"}, {2, "Run"}};
  for (auto [speed, clip] : cases) {
    animator->setFloat("Speed", speed);
    world.frame();
    EXPECT_EQ(animator->currentClip(), clip) << speed;
  }
}

TEST_F(AnimatorTest, WalkingSwingsTheLegsInTurnWhileStandingKeepsThemStill) {
  SceneObject* leftLeg = bone("LeftUpperLeg");
  SceneObject* rightLeg = bone("RightUpperLeg");
  // A leg's own down axis points along the limb, so its z part in world space is the sine of the
  // swing: positive ahead of the body, negative behind. The 0.3 asked for below is a swing of
  // about 17 degrees.
  auto footAhead = [](SceneObject* leg) { return (leg->rotation() * Vec3::down()).z; };

  float standMax = 0;
  for (int i = 0; i < 120; ++i) {
    world.frame();
    standMax = std::max({standMax, std::fabs(footAhead(leftLeg)), std::fabs(footAhead(rightLeg))});
  }
  EXPECT_LT(standMax, 0.05f);

  animator->setFloat("Speed", 1);
  float leftMax = 0, rightMax = 0;
  for (int i = 0; i < 120; ++i) {
    world.frame();
    // One foot ahead means the other behind.
    if (footAhead(leftLeg) > 0.2f) {
      EXPECT_LT(footAhead(rightLeg), 0) << i;
    }
    // The maxima are kept over the whole run because a leg passes through zero twice in each
    // stride, so one frame alone could say nothing about how far it swings.
    leftMax = std::max(leftMax, footAhead(leftLeg));
    rightMax = std::max(rightMax, footAhead(rightLeg));
  }
  EXPECT_GT(leftMax, 0.3f);
  EXPECT_GT(rightMax, 0.3f);
}

TEST_F(AnimatorTest, StoppedPlaybackFreezesThePose) {
  animator->setFloat("Speed", 1);
  for (int i = 0; i < 10; ++i) world.frame();
  animator->speed = 0;
  // One frame runs with playback already stopped before the pose is read. The comparison is then
  // between stopped frames only, and exact equality can be asked for.
  world.frame();
  const Quat held = bone("LeftUpperLeg")->localRotation();
  const Vec3 hips = bone("Hips")->localPosition();
  for (int i = 0; i < 10; ++i) world.frame();
  EXPECT_EQ(bone("LeftUpperLeg")->localRotation(), held);
  EXPECT_EQ(bone("Hips")->localPosition(), hips);
}

TEST_F(AnimatorTest, DanceFlagSwitchesToTheDanceInPlaceAndBack) {
  SceneObject* leftArm = bone("LeftUpperArm");
  animator->applyRootMotion = true;
  animator->setFloat("Speed", 1);
  world.frame();
  EXPECT_EQ(animator->state(), AnimatorState::Locomotion);
  EXPECT_EQ(animator->currentClip(), "Walk");

  animator->setBool("dance", true);
  // The state follows the flag at once, without a frame. The blend weight moves only when the
  // world steps, which is why the crossfade is checked after the next frame.
  EXPECT_EQ(animator->state(), AnimatorState::Dance);
  world.frame();
  // Crossfading: part dance, part walk.
  EXPECT_GT(animator->danceWeight(), 0.0f);
  EXPECT_LT(animator->danceWeight(), 1.0f);
  for (int i = 0; i < 30; ++i) world.frame();
  EXPECT_EQ(animator->danceWeight(), 1.0f);
  EXPECT_EQ(animator->currentClip(), "Dance");
  // Arms up, and the dance stays on the spot even with "Speed" at walking.
  EXPECT_GT((leftArm->rotation() * Vec3::down()).y, 0.3f);
  // The position is read only once the dance has its full weight. During the crossfade the walk
  // still has a share in the pose, so standing still is asked for from here on.
  const Vec3 at = body->position();
  for (int i = 0; i < 30; ++i) world.frame();
  EXPECT_EQ(body->position(), at);
  EXPECT_EQ(animator->deltaPosition(), Vec3::zero());

  animator->setBool("dance", false);
  for (int i = 0; i < 30; ++i) world.frame();
  EXPECT_EQ(animator->currentClip(), "Walk");
  EXPECT_EQ(animator->danceWeight(), 0.0f);
  // The arm's down axis now points well below the horizontal again: -1 would be an arm hanging
  // straight down, while the dance had it above +0.3.
  EXPECT_LT((leftArm->rotation() * Vec3::down()).y, -0.8f);
  EXPECT_GT(body->position().z, at.z);
}

// ---------------------------------------------------------------- head and frame order

TEST_F(AnimatorTest, HeadTurnedInLateFrameSurvivesTheFrameButNotEarlier) {
  animator->setFloat("Speed", 1);
  SceneObject* head = bone("Head");
  auto* turner = body->addComponent<HeadTurner>();

  // Turned in the frame step: the animation, later in the frame, poses it again.
  turner->late = false;
  for (int i = 0; i < 5; ++i) world.frame();
  // deltaAngle compares the short way round, so a yaw near 360 counts as near 0. More than 45
  // degrees away from 90 means the turn has been overwritten by the pose.
  EXPECT_GT(std::fabs(deltaAngle(yawOf(*head), 90)), 45.0f);

  // Turned in the late-frame step: the turn is what the frame ends with, and
  // the animation's own pitch of the head is kept.
  turner->late = true;
  for (int i = 0; i < 5; ++i) {
    world.frame();
    EXPECT_NEAR(deltaAngle(yawOf(*head), 90), 0, 1e-3f);
  }
  // The next animation step starts again from the clip, not from the turn.
  turner->setEnabled(false);
  // With the turner off, one frame is enough to lose the yaw. The pose is written fresh in each
  // step, so code that wants to hold the head turned has to turn it again every frame.
  world.frame();
  EXPECT_GT(std::fabs(deltaAngle(yawOf(*head), 90)), 45.0f);
}

TEST_F(AnimatorTest, HeadIsTheBoundHeadBone) {
  ASSERT_NE(animator->head(), nullptr);
  EXPECT_EQ(animator->head(), bone("Head"));
  world.frame();
  EXPECT_EQ(animator->bone(Bone::Hips), bone("Hips"));
}

TEST(AnimatorLimbs, AWorldNobodyDrawsPosesTheHeadAsEverWhileItsLimbsRest) {
  // Two walkers, one in a world that leaves the limbs alone.
  struct Walker {
    // Every walker has a world of its own because the limb setting belongs to the world, not to
    // the animator. The setting is made before the animator is added, so no step runs with the
    // other value.
    World world{quietOptions()};
    SceneObject* body = world.createObject("Body");
    explicit Walker(bool limbs) {
      buildRig(*body);
      AnimationSettings::of(world).limbsPosed = limbs;
      body->addComponent<Animator>()->setFloat("Speed", 1.5f);
    }
    const SceneObject& bone(Bone b) const { return *findDescendant(*body, boneInfo(b).name); }
  };
  Walker drawn(true), headless(false);
  for (int i = 0; i < 40; ++i) {
    // Both worlds take the same steps, so the shared bones can be compared exactly instead of
    // within a tolerance.
    drawn.world.frame(frameTime);
    headless.world.frame(frameTime);
    for (Bone b : {Bone::Hips, Bone::Spine, Bone::Head}) {
      EXPECT_EQ(headless.bone(b).localRotation(), drawn.bone(b).localRotation()) << i;
      EXPECT_EQ(headless.bone(b).localPosition(), drawn.bone(b).localPosition()) << i;
    }
    for (Bone b : {Bone::LeftUpperArm, Bone::RightLowerArm, Bone::LeftUpperLeg, Bone::RightLowerLeg})
      EXPECT_EQ(headless.bone(b).localRotation(), Quat::identity()) << i;
  }
  EXPECT_NE(drawn.bone(Bone::LeftUpperLeg).localRotation(), Quat::identity());

  // Posing again: the limbs take the pose of the next step.
  AnimationSettings::of(headless.world).limbsPosed = true;
  drawn.world.frame(frameTime);
  headless.world.frame(frameTime);
  // The limbs match after a single step even though they rested for 40 frames. That holds only if
  // the clip time kept running while they were left alone.
  for (const BoneInfo& info : humanoidBones())
    EXPECT_EQ(headless.bone(info.bone).localRotation(), drawn.bone(info.bone).localRotation()) << info.name;
}

// ---------------------------------------------------------------- lifecycle and data

TEST_F(AnimatorTest, InactiveOrDestroyedAnimatorsDoNothing) {
  animator->applyRootMotion = true;
  animator->setFloat("Speed", 1);
  // Five frames at walking speed would show clearly in the position. Once active again, a single
  // frame must move the body, so being inactive pauses the animator without unbinding it.
  body->setActive(false);
  for (int i = 0; i < 5; ++i) world.frame();
  EXPECT_EQ(body->position(), Vec3::zero());
  body->setActive(true);
  world.frame();
  EXPECT_GT(body->position().z, 0.0f);

  world.destroy(body);
  world.frame();
  world.frame();
  EXPECT_EQ(AnimationSystem::of(world).animatorCount(), 0u);
}

TEST(AnimatorData, LoadsFromTemplateDataWithItsRig) {
  World world(quietOptions());
  // The loader finds component types by name in this registry, so they must be registered before
  // the template is read. The log is captured as well, because a field that is reported while
  // loading should fail the test.
  registerAnimationComponents(world.registry());
  auto capture = world.log().capture();
  Json doc = {{"name", "Crew"},
              {"components",
               {{{"type", "Animator"}, {"speed", 0.5}, {"applyRootMotion", true}, {"createRig", true}}}}};
  SceneObject* crew = SceneLoader(world).instantiateTemplate(doc, "crew", nullptr, 0);
  ASSERT_NE(crew, nullptr);
  auto* animator = crew->getComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->speed, 0.5f);
  EXPECT_TRUE(animator->applyRootMotion);
  EXPECT_NE(findDescendant(*crew, "Head"), nullptr);
  for (const LogLine& line : capture->lines()) EXPECT_EQ(line.level, LogLevel::Info) << line.text;

  animator->setFloat("Speed", 1);
  world.frame(0.1);
  // Half playback speed for 0.1 s of walking gives 0.5 * 1.4 * 0.1 = 0.07 m, which proves that the
  // loaded values are used and not just stored.
  EXPECT_NEAR(crew->position().z, 0.5f * 1.4f * 0.1f, 1e-5f);
}

TEST(AnimatorWorlds, EachWorldStepsOnlyItsOwnAnimators) {
  World a(quietOptions()), b(quietOptions());
  // No rig is built here: root motion comes from the parameters and needs no bones. Ten frames
  // move the walker about 0.23 m, just over the 0.2 asked for below.
  auto walker = [](World& w) {
    SceneObject* o = w.createObject("Body");
    auto* animator = o->addComponent<Animator>();
    animator->applyRootMotion = true;
    animator->setFloat("Speed", 1);
    return o;
  };
  SceneObject* inA = walker(a);
  SceneObject* inB = walker(b);
  for (int i = 0; i < 10; ++i) a.frame(frameTime);
  EXPECT_GT(inA->position().z, 0.2f);
  EXPECT_EQ(inB->position(), Vec3::zero());
  EXPECT_EQ(AnimationSystem::of(a).animatorCount(), 1u);
  EXPECT_EQ(AnimationSystem::of(b).animatorCount(), 1u);
}

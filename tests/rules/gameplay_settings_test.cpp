/*
 * Checks how a match's settings record gets its numbers and who shares it. Warning fractions
 * become whole steps of the upload goal, and menu slider values are snapped or cut before they are
 * stored. Records come from construction, from Clone, from a world's singleton or from JSON, where
 * a member that can't be used falls back to its construction value and the log says so. The loader
 * tests read a TestWorld's assets folder and then its captured log, so a silent log is part of
 * what they expect.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "src/core/gameplay_settings.h"
#include "test_world.h"

namespace {

// Takes the fractions by value so they can be moved into a shared array of const elements; a
// record can swap its array for another but can't edit one that a clone may also hold.
std::shared_ptr<GameplaySettings> withWarnings(int goal, std::vector<float> fractions) {
  auto r = std::make_shared<GameplaySettings>();
  r->uploadGoal = goal;
  r->uploadWarnings = std::make_shared<const std::vector<float>>(std::move(fractions));
  return r;
}

}  // namespace

TEST(GameplaySettings, ConstructionValues) {
  GameplaySettings s;
  EXPECT_EQ(s.presetName, "");
  EXPECT_EQ(s.allowedAccusations, 3);
  EXPECT_EQ(s.carryLimit, 1000);
  EXPECT_EQ(s.timeLimit, 600);
  EXPECT_EQ(s.uploadGoal, 2500);
  EXPECT_EQ(s.blueAmount, 4);
  EXPECT_EQ(s.greenAmount, 4);
  EXPECT_EQ(s.yellowAmount, 4);
  EXPECT_TRUE(s.allowHeadTurn);
  ASSERT_TRUE(s.uploadWarnings);
  EXPECT_EQ(*s.uploadWarnings, (std::vector<float>{0.4f, 0.8f}));
  EXPECT_FALSE(s.roomName.has_value());
}

// A step is goal × fraction, multiplied in float and cut toward zero, so 2500 with 0.4 gives 1000.
// An index past the last fraction yields twice the goal instead of failing.
TEST(GameplaySettings, WarningSteps) {
  struct Case {
    const char* what;
    int goal;
    std::vector<float> fractions;
    std::vector<int> steps;  // then the unreachable 2 × goal
  };
  const Case cases[] = {
      {"construction values", 2500, {0.4f, 0.8f}, {1000, 2000}},
      {"empty array: no steps", 2500, {}, {}},
      {"a whole fraction sits at the goal", 2500, {1.0f}, {2500}},
      {"a fraction above one lies beyond the goal", 1000, {1.5f}, {1500}},
      // 0.3f × 1000 is 300.0000119 before float rounding: 300.
      {"float product cut toward zero", 1000, {0.3f}, {300}},
      // 0.1f × 3 is 0.3000000119 in float: cut to 0, not rounded.
      {"a product below one is step 0", 3, {0.1f}, {0}},
      // 0.7f × 10 rounds to 7.0 in float; the double product 6.99999988 would cut to 6.
      {"float, not double, product", 10, {0.7f}, {7}},
      // 0.65f × 700 is 454.999969 in float: cut to 454, never rounded up to 455.
      {"truncated, not rounded", 700, {0.65f}, {454}},
      {"three quarters of an odd goal", 1001, {0.75f}, {750}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = withWarnings(c.goal, c.fractions);
    // A wrong count ends the whole test here, before the loop compares steps that don't exist.
    ASSERT_EQ(r->WarningStepCount(), int(c.steps.size()));
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(r->WarningStep(int(i)), c.steps[i]) << "step " << i;
    // Both the first index past the end and one far beyond it are tried: with goal 2500 and two
    // fractions, indices 2 and 7 both give 5000.
    EXPECT_EQ(r->WarningStep(int(c.steps.size())), 2 * c.goal);
    EXPECT_EQ(r->WarningStep(int(c.steps.size()) + 5), 2 * c.goal);
  }
}

TEST(GameplaySettings, WarningStepsSurviveHugeGoalsAndMissingArrays) {
  // Fraction 2.0 pushes step 1 past the int range, and index 2 is past the end, where doubling the
  // goal would overflow too.
  auto r = withWarnings(INT_MAX, {0.5f, 2.0f});
  EXPECT_EQ(r->WarningStep(1), INT_MAX);  // saturates instead of overflowing
  EXPECT_EQ(r->WarningStep(2), INT_MAX);
  // A null array counts as an empty one, so index 0 is already past the end and gets the saturated
  // double of the goal.
  r->uploadWarnings.reset();
  EXPECT_EQ(r->WarningStepCount(), 0);
  EXPECT_EQ(r->WarningStep(0), INT_MAX);
}

// Upload goals snap to multiples of 500, time limits to 30 and carry limits to 100, with ties
// going to the even multiple: 1250 / 500 = 2.5 becomes 2, so 1000 is stored, while 1750 / 500 =
// 3.5 becomes 4, so 2000. Accusations and the colour amounts are cut toward zero instead, 3.9 to
// 3.
TEST(GameplaySettings, MenuStoringRules) {
  using F = GameplaySettings::MenuField;
  struct Case {
    F field;
    float chosen;
    int stored;
  };
  const Case cases[] = {
      {F::UploadGoal, 2500.0f, 2500}, {F::UploadGoal, 2740.0f, 2500}, {F::UploadGoal, 2760.0f, 3000},
      {F::UploadGoal, 750.0f, 1000},  {F::UploadGoal, 1250.0f, 1000}, {F::UploadGoal, 1750.0f, 2000},
      {F::UploadGoal, 249.0f, 0},     {F::TimeLimit, 45.0f, 60},      {F::TimeLimit, 75.0f, 60},
      {F::TimeLimit, 15.0f, 0},       {F::TimeLimit, 611.0f, 600},    {F::TimeLimit, 616.0f, 630},
      {F::CarryLimit, 150.0f, 200},   {F::CarryLimit, 250.0f, 200},   {F::CarryLimit, 1049.0f, 1000},
      {F::CarryLimit, 1051.0f, 1100}, {F::AllowedAccusations, 3.9f, 3}, {F::AllowedAccusations, 1.0f, 1},
      {F::BlueAmount, 4.99f, 4},      {F::GreenAmount, 0.5f, 0},      {F::YellowAmount, 12.0f, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << int(c.field) << " chosen " << c.chosen);
    EXPECT_EQ(GameplaySettings::StoredMenuValue(c.field, c.chosen), c.stored);
  }
  // StoreMenuValue applies the same rules and writes the matching field: 3250 is 6.5 steps of 500
  // and goes to 6, 105 is 3.5 steps of 30 and goes to 4.
  GameplaySettings s;
  s.StoreMenuValue(F::UploadGoal, 3250.0f);
  s.StoreMenuValue(F::TimeLimit, 105.0f);
  s.StoreMenuValue(F::CarryLimit, 350.0f);
  s.StoreMenuValue(F::BlueAmount, 2.7f);
  EXPECT_EQ(s.uploadGoal, 3000);
  EXPECT_EQ(s.timeLimit, 120);
  EXPECT_EQ(s.carryLimit, 400);
  EXPECT_EQ(s.blueAmount, 2);
  // Converting NaN or an out-of-range float to int is undefined in C++, so TruncateToInt has to
  // settle these inputs itself: zero for NaN, the nearest int limit for the others.
  EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
  EXPECT_EQ(TruncateToInt(1e20f), INT_MAX);
  EXPECT_EQ(TruncateToInt(-1e20f), INT_MIN);
}

TEST(GameplaySettings, CloneSharesArrayAndLeavesPresetUntouched) {
  auto preset = std::make_shared<GameplaySettings>();
  preset->presetName = "PresetQuick";
  preset->timeLimit = 300;
  preset->roomName = "abc";
  auto copy = preset->Clone();
  ASSERT_NE(copy.get(), preset.get());
  EXPECT_EQ(copy->uploadWarnings.get(), preset->uploadWarnings.get());  // shared, not copied
  EXPECT_EQ(copy->presetName, "PresetQuick");
  EXPECT_EQ(copy->roomName, preset->roomName);
  // Comparing the JSON covers the written members in one go, beyond those checked by name above.
  EXPECT_EQ(copy->ToJson(), preset->ToJson());

  // 900 is exactly 30 steps of 30, so it is stored as it is; the edits that follow must reach only
  // the copy.
  copy->StoreMenuValue(GameplaySettings::MenuField::TimeLimit, 900.0f);
  copy->allowHeadTurn = false;
  copy->roomName = "other";
  EXPECT_EQ(copy->presetName, "PresetQuick");  // an edit keeps the name it came from
  EXPECT_EQ(preset->timeLimit, 300);
  EXPECT_TRUE(preset->allowHeadTurn);
  EXPECT_EQ(preset->roomName, "abc");
  EXPECT_EQ(preset->Clone()->timeLimit, 300);  // going back to the preset restores it
}

// Asking hasSingleton creates nothing, while singleton makes a default record when the world has
// none. World b must therefore be asked before its singleton is fetched, or the first answer would
// already be true.
TEST(GameplaySettings, SingletonIsPerWorld) {
  TestWorld a, b;
  EXPECT_FALSE(GameplaySettings::hasSingleton(a.world));
  auto rec = std::make_shared<GameplaySettings>();
  rec->uploadGoal = 500;
  GameplaySettings::setSingleton(a.world, rec);
  EXPECT_EQ(GameplaySettings::singleton(a.world).get(), rec.get());
  EXPECT_FALSE(GameplaySettings::hasSingleton(b.world));
  EXPECT_EQ(GameplaySettings::singleton(b.world)->uploadGoal, 2500);  // the public default
  EXPECT_TRUE(GameplaySettings::hasSingleton(b.world));
}

TEST(GameplaySettings, PresetsAndTutorialFromData) {
  TestWorld w;
  auto presets = LoadGameplayPresets(w.world);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(w.log->lines().empty()) << w.log->lines().front().text;
  std::vector<std::string> names;
  for (auto& p : presets) names.push_back(p->presetName);
  // The order counts as well as the names, because the checks below pick presets by position.
  EXPECT_EQ(names, (std::vector<std::string>{"PresetDefault", "PresetGreenOnly", "PresetQuick", "PresetLong"}));

  // A constructed record has an empty name, so it must be given the preset's name before the two
  // JSON forms can match.
  GameplaySettings classic;
  classic.presetName = "PresetDefault";
  EXPECT_EQ(presets[0]->ToJson(), classic.ToJson());
  EXPECT_EQ(presets[1]->blueAmount + presets[1]->yellowAmount, 0);
  EXPECT_GT(presets[1]->greenAmount, 0);
  EXPECT_LT(presets[2]->timeLimit, classic.timeLimit);
  EXPECT_GT(presets[3]->timeLimit, classic.timeLimit);
  using F = GameplaySettings::MenuField;
  for (auto& p : presets) {
    SCOPED_TRACE(p->presetName);
    EXPECT_FALSE(p->roomName.has_value());
    // An untouched slider stores the preset's own value.
    EXPECT_EQ(GameplaySettings::StoredMenuValue(F::UploadGoal, float(p->uploadGoal)), p->uploadGoal);
    // Holds only while the data keeps time limits to multiples of 30 and carry limits to multiples
    // of 100; a preset with 100 seconds would turn into 90.
    EXPECT_EQ(GameplaySettings::StoredMenuValue(F::TimeLimit, float(p->timeLimit)), p->timeLimit);
    EXPECT_EQ(GameplaySettings::StoredMenuValue(F::CarryLimit, float(p->carryLimit)), p->carryLimit);
    EXPECT_EQ(p->WarningStepCount(), 2);  // the tip UploadWarnings tells the players of two
    // Steps must rise strictly, so two warnings of one preset can't fall on the same uploaded
    // amount.
    for (int i = 1; i < p->WarningStepCount(); ++i) EXPECT_GT(p->WarningStep(i), p->WarningStep(i - 1));
  }

  // The log was not cleared after the presets were loaded, so its being empty below covers both
  // loads.
  auto tutorial = LoadTutorialSettings(w.world);
  EXPECT_TRUE(w.log->lines().empty());
  EXPECT_EQ(tutorial->carryLimit, 1000);
  EXPECT_EQ(tutorial->uploadGoal, 2000);
  EXPECT_EQ(tutorial->WarningStepCount(), 0);
}

TEST(GameplaySettings, BadRecordsKeepConstructionValues) {
  TestWorld w;
  // Each member fails in its own way: wrong type, a fraction where an int is due, a number too
  // large for int, null. In uploadWarnings a single bad element rejects the whole array, so 0.5 is
  // not kept either.
  nlohmann::json doc = {{"presetName", 7},          {"allowedAccusations", "three"},
                        {"carryLimit", 1200},       {"timeLimit", 1.5},
                        {"uploadGoal", 99999999999}, {"blueAmount", nullptr},
                        {"allowHeadTurn", "yes"},   {"uploadWarnings", {0.5, "x"}},
                        {"roomName", 12},           {"bogus", 1}};
  auto r = GameplaySettings::FromJson(doc, w.world.log(), "test.json");
  GameplaySettings d;
  EXPECT_EQ(r->carryLimit, 1200);  // the one good member is read
  EXPECT_EQ(r->presetName, d.presetName);
  EXPECT_EQ(r->allowedAccusations, d.allowedAccusations);
  EXPECT_EQ(r->timeLimit, d.timeLimit);
  EXPECT_EQ(r->uploadGoal, d.uploadGoal);
  EXPECT_EQ(r->blueAmount, d.blueAmount);
  EXPECT_EQ(r->allowHeadTurn, d.allowHeadTurn);
  EXPECT_EQ(*r->uploadWarnings, *d.uploadWarnings);
  EXPECT_FALSE(r->roomName.has_value());
  // greenAmount and yellowAmount are not in the document at all: a missing member is reported just
  // like a bad one.
  for (const char* member : {"presetName", "allowedAccusations", "timeLimit", "uploadGoal", "blueAmount",
                             "allowHeadTurn", "uploadWarnings", "roomName", "greenAmount", "yellowAmount"})
    EXPECT_TRUE(w.log->contains(std::string("\"") + member + "\"")) << member;
  EXPECT_TRUE(w.log->contains("bogus"));
  EXPECT_FALSE(w.log->contains("\"carryLimit\""));

  // Emptied so that the file name found below can only come from the second read.
  w.log->clear();
  auto notObject = GameplaySettings::FromJson(nlohmann::json::array({1, 2}), w.world.log(), "test.json");
  EXPECT_EQ(notObject->ToJson(), d.ToJson());
  EXPECT_TRUE(w.log->contains("test.json"));
}

// The two spectator members are the exception to reporting missing members: without them the
// record loads silently with spectators off and a delay of 10. Once present they are checked like
// the rest, so "yes" for a bool is logged and ignored.
TEST(GameplaySettings, RecordsFromBeforeSpectatorsKeepThemOffWithoutAComplaint) {
  TestWorld w;
  GameplaySettings d;
  nlohmann::json old = d.ToJson();
  old.erase("allowSpectators");
  old.erase("spectatorDelay");
  auto r = GameplaySettings::FromJson(old, w.world.log(), "old.json");
  EXPECT_FALSE(r->allowSpectators);
  EXPECT_EQ(r->spectatorDelay, 10);
  EXPECT_EQ(w.log->size(), 0u);
  old["allowSpectators"] = "yes";
  old["spectatorDelay"] = 30;
  r = GameplaySettings::FromJson(old, w.world.log(), "odd.json");
  EXPECT_FALSE(r->allowSpectators);
  EXPECT_EQ(r->spectatorDelay, 30);
  EXPECT_TRUE(w.log->contains("\"allowSpectators\""));
  // Set directly on the record, past FromJson, so it is Unplayable that must object and name the
  // field in its text.
  r->spectatorDelay = 31;
  EXPECT_NE(r->Unplayable().find("spectatorDelay"), std::string::npos);
}

// With no assets to read, the preset list still holds one default record, so callers can rely on a
// first entry. Each of the two loads must leave its own complaint, hence at least two.
TEST(GameplaySettings, MissingFilesGiveAnErrorAndUsableRecords) {
  TestWorld w(1, "/nonexistent-assets");
  auto presets = LoadGameplayPresets(w.world);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0]->presetName, "PresetDefault");
  EXPECT_EQ(LoadTutorialSettings(w.world)->carryLimit, 1000);
  EXPECT_GE(w.log->count("cannot be read"), 2);
}

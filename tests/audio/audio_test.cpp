/*
 * Tests sound mostly through the headless backend, which records each play and ends voices by game
 * time, so clips, places and durations can be checked without hearing anything. A request goes
 * from a source, a footstep component or a one-shot call through the world's audio system to its
 * backend, and the tests read the result from the recorder. The last part opens a device where one
 * exists and checks the fallback to recording where none does.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/footsteps.h"
#include "engine/audio/openal_backend.h"
#include "engine/audio/register.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

using namespace qv;

namespace {

// Tests never make a sound: where the library would look for a real device it
// gets its silent one (unless the environment already chose a driver).
[[maybe_unused]] const bool silentDriver = [] {
  // The final 0 leaves a value that is already set untouched. The variable is initialised before
  // main runs the tests, hence before any of them can open a device.
  setenv("ALSOFT_DRIVERS", "null", 0);
  return true;
}();

WorldOptions quietOptions(bool headless = true) {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-audio-test";
  o.headless = headless;
  return o;
}

constexpr double frameTime = 1.0 / 60.0;

// The order of the members matters: the audio system belongs to the world, and the recorder
// belongs to the audio system. Taking the recorder dereferences headless(), which holds because
// the world is made with the headless option.
struct HeadlessAudio : ::testing::Test {
  World world{quietOptions()};
  AudioSystem& audio = AudioSystem::of(world);
  HeadlessAudioBackend& recorder = *audio.headless();

  // The object takes ownership of the source, and the pointer returned is only borrowed. It
  // dangles once the speaker is destroyed.
  AudioSource* source(const std::string& clip, Vec3 at = {}, bool playOnAwake = false) {
    SceneObject* o = world.createObject("Speaker");
    o->setPosition(at);
    // Fields first, as scene data sets them, then awake.
    auto s = std::make_unique<AudioSource>();
    s->clip = clip;
    s->playOnAwake = playOnAwake;
    return static_cast<AudioSource*>(o->attach(std::move(s)));
  }
  void runFor(double seconds) {
    // Time advances in whole frames, rounded up: 0.5 s is 30 frames. The small tolerance keeps
    // rounding errors in the running sum from adding one frame more.
    for (double t = 0; t < seconds - 1e-9; t += frameTime) world.frame(frameTime);
  }
};

}  // namespace

// ---------------------------------------------------------------- clips

TEST(Clips, EverySoundIsSynthesisedAtItsLength) {
  const std::pair<const char*, float> expected[] = {
      {"beep", 0.15f},        {"beepHigh", 0.12f},       {"beepLow", 0.2f},     {"click", 0.04f},
      {"doorSlide", 0.9f},    {"downloadHum", 1.0f},     {"uploadChirp", 0.3f}, {"footstep", 0.15f},
      {"success", 0.8f},      {"failure", 0.9f},         {"particleCrackle", 0.4f}, {"clothes", 0.5f},
  };
  ClipLibrary library;
  // The sizes must agree too, so a sound added to the library fails here until its length is
  // entered in the table.
  EXPECT_EQ(library.all().size(), std::size(expected));
  for (auto [name, seconds] : expected) {
    const AudioClip* c = library.find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
    EXPECT_EQ(c->sampleRate, 44100) << name;
    // Samples are the length times the rate, rounded: 0.15 s at 44100 Hz gives 6615. Rounding is
    // needed because a length such as 0.15 has no exact float value.
    EXPECT_EQ(c->samples.size(), size_t(std::lround(seconds * 44100))) << name;
    EXPECT_NEAR(c->lengthSeconds(), seconds, 1e-4f) << name;

    int peak = 0;
    for (int16_t s : c->samples) peak = std::max(peak, std::abs(int(s)));
    // The lower limit is 4095, an eighth of full scale. The upper one rules out both ends of the
    // 16-bit range, since -32768 has the absolute value 32768.
    EXPECT_GT(peak, 32767 / 8) << name << " is audible";
    EXPECT_LT(peak, 32767) << name << " does not clip";
    if (c->loopable) {
      // The loop's seam is no bigger a step than the clip takes anyway.
      int maxStep = 0;
      // The largest step between neighbouring samples is the measure for the seam. A jump from the
      // last sample back to the first that exceeds it would be heard as a click on each round.
      for (size_t i = 1; i < c->samples.size(); ++i)
        maxStep = std::max(maxStep, std::abs(c->samples[i] - c->samples[i - 1]));
      EXPECT_LE(std::abs(c->samples.front() - c->samples.back()), maxStep) << name;
    } else {
      // One-off sounds start and end in silence: no click.
      EXPECT_LT(std::abs(int(c->samples.front())), 100) << name;
      EXPECT_LT(std::abs(int(c->samples.back())), 100) << name;
    }
  }
  EXPECT_EQ(library.find("noSuchSound"), nullptr);
}

TEST(Clips, AreTheSameInEveryWorld) {
  ClipLibrary a, b;
  for (const auto& [name, clip] : a.all()) EXPECT_EQ(clip.samples, b.find(name)->samples) << name;
}

// ---------------------------------------------------------------- headless recording

TEST_F(HeadlessAudio, HeadlessWorldsRecordInsteadOfPlaying) {
  EXPECT_STREQ(audio.backend().name(), "headless");
  EXPECT_EQ(&recorder, audio.headless());
}

TEST_F(HeadlessAudio, SourceRecordsClipPlaceAndTimeAndEndsAfterItsLength) {
  // The clock is moved on first, so that a record that always carried time 0 would fail below.
  runFor(0.5);
  AudioSource* s = source("doorSlide", {1, 2, 3});
  s->spatialBlend = 1;
  s->volume = 0.5f;
  EXPECT_FALSE(s->isPlaying());
  s->play();
  EXPECT_TRUE(s->isPlaying());

  ASSERT_EQ(recorder.plays().size(), 1u);
  const PlayRecord& r = recorder.plays().back();
  EXPECT_EQ(r.clip, "doorSlide");
  EXPECT_EQ(r.position, Vec3(1, 2, 3));
  EXPECT_EQ(r.source, "Speaker");
  EXPECT_FALSE(r.oneShot);
  EXPECT_EQ(r.volume, 0.5f);
  EXPECT_EQ(r.spatialBlend, 1.0f);
  EXPECT_NEAR(r.time, 0.5, 1e-6);

  // At 0.8 s the door sound of 0.9 s is still running, and at 1.0 s it is over. No one calls stop,
  // so the voice has to be released by the passing of time alone.
  runFor(0.8);
  EXPECT_TRUE(s->isPlaying());
  runFor(0.2);  // 0.9 s of door
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(recorder.activeVoices(), 0u);
}

TEST_F(HeadlessAudio, PitchChangesHowLongASoundLasts) {
  struct Case {
    float pitch;
    double stillPlayingAt, endedAt;
  };
  // doorSlide is 0.9 s long.
  for (Case c : {Case{1, 0.85, 0.95}, Case{2, 0.4, 0.5}, Case{0.5, 1.7, 1.85}}) {
    AudioSource* s = source("doorSlide");
    s->pitch = c.pitch;
    s->play();
    runFor(c.stillPlayingAt);
    EXPECT_TRUE(s->isPlaying()) << c.pitch;
    runFor(c.endedAt - c.stillPlayingAt);
    EXPECT_FALSE(s->isPlaying()) << c.pitch;
  }
}

TEST_F(HeadlessAudio, LoopingPlaysUntilStopped) {
  AudioSource* s = source("downloadHum");
  s->loop = true;
  s->play();
  // The hum lasts one second, so 3.5 s takes it past its end three times. It still counts as one
  // play in the record.
  runFor(3.5);
  EXPECT_TRUE(s->isPlaying());
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(recorder.activeVoices(), 0u);
  EXPECT_EQ(recorder.countPlays("downloadHum"), 1);
}

TEST_F(HeadlessAudio, PlayAgainRestartsFromTheBeginning) {
  AudioSource* s = source("doorSlide");
  s->play();
  runFor(0.6);
  s->play();  // as a door that moves again: from its beginning
  // This is 1.2 s after the first play, longer than the clip, but only 0.6 s after the second. Had
  // the second call been ignored, the sound would be over. The single active voice shows that the
  // old one was replaced and not layered.
  runFor(0.6);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(recorder.countPlays("doorSlide"), 2);
  EXPECT_EQ(recorder.activeVoices(), 1u);
}

TEST_F(HeadlessAudio, VoicesFollowTheirMovingSource) {
  AudioSource* s = source("downloadHum", {0, 0, 0});
  s->loop = true;
  s->spatialBlend = 1;
  s->play();
  s->object().setPosition({5, 0, -2});
  // The voice takes the new position when the world steps, not when the object is moved.
  world.frame(frameTime);
  ASSERT_NE(recorder.voice(s->voice()), nullptr);
  EXPECT_EQ(recorder.voice(s->voice())->position, Vec3(5, 0, -2));
  EXPECT_EQ(recorder.plays().back().position, Vec3::zero());  // the record keeps where it began
}

TEST_F(HeadlessAudio, OneShotsAtAPointAreRecordedWithTheirPlace) {
  runFor(1.0);
  // A result of 0 means that nothing was started; any other value is the id of the voice.
  EXPECT_NE(playClipAtPoint(world, "clothes", {4, 0, 7}, 0.8f), 0u);
  EXPECT_NE(playClipAtPoint(world, "footstep", {-1, 0, 2}), 0u);
  ASSERT_EQ(recorder.plays().size(), 2u);
  const PlayRecord& clothes = recorder.plays()[0];
  EXPECT_EQ(clothes.clip, "clothes");
  EXPECT_EQ(clothes.position, Vec3(4, 0, 7));
  EXPECT_EQ(clothes.volume, 0.8f);
  EXPECT_TRUE(clothes.oneShot);
  EXPECT_EQ(clothes.spatialBlend, 1.0f);
  EXPECT_EQ(clothes.source, "");
  EXPECT_NEAR(clothes.time, 1.0, 1e-6);
  EXPECT_EQ(recorder.plays()[1].position, Vec3(-1, 0, 2));
  EXPECT_EQ(recorder.activeVoices(), 2u);
  // The longer of the two clips lasts 0.5 s, so both voices are gone by now without anyone holding
  // or stopping them.
  runFor(0.6);
  EXPECT_EQ(recorder.activeVoices(), 0u);
}

// A step per stride of ground covered, at the feet, fading with distance;
// rising, standing and being placed elsewhere make no step.
TEST_F(HeadlessAudio, FootstepsFollowTheGroundABodyCovers) {
  SceneObject* walker = world.createObject("Walker");
  auto* steps = walker->addComponent<Footsteps>();
  // Half a second of standing comes first. A step played in that time would be the first record
  // and would spoil the position check below.
  runFor(0.5);
  const float speed = 1.4f;  // the crew's walking speed
  for (int i = 0; i < 240; ++i) {
    walker->setPosition(walker->position() + Vec3(speed / 60.f, 0, 0));
    world.frame(frameTime);
  }
  const int walked = steps->stepsPlayed();
  // 240 frames are 4 s, or 5.6 m of ground, and only completed strides count, so the quotient is
  // cut down to a whole number.
  EXPECT_EQ(walked, int(4 * speed / steps->strideLength));
  ASSERT_EQ(recorder.countPlays("footstep"), walked);
  const PlayRecord& first = recorder.plays().front();
  EXPECT_EQ(first.source, "Walker");
  EXPECT_EQ(first.spatialBlend, 1.f);
  EXPECT_EQ(first.minDistance, steps->minDistance);
  EXPECT_EQ(first.maxDistance, steps->maxDistance);
  // The first step falls in the frame in which the stride is completed. It can therefore lie up to
  // one frame of walking, about 0.023 m, beyond the stride length.
  EXPECT_NEAR(first.position.x, steps->strideLength, speed / 60.f + 1e-4f);
  EXPECT_NE(recorder.plays()[0].pitch, recorder.plays()[1].pitch) << "left and right foot";

  for (int i = 0; i < 120; ++i) {
    walker->setPosition(walker->position() + Vec3(0, 0.05f, 0));  // a lift, not a walk
    world.frame(frameTime);
  }
  // The lift before this raised the body 6 m in small steps. This is a single jump of 25 m over
  // the ground, many strides long, and must not be paid out as footsteps.
  walker->setPosition(walker->position() + Vec3(0, 0, 25));  // placed elsewhere
  runFor(1.0);
  EXPECT_EQ(steps->stepsPlayed(), walked);
}

TEST_F(HeadlessAudio, UnknownClipsPlayNothingAndAreReportedOnce) {
  auto capture = world.log().capture();
  AudioSource* s = source("kaboom");
  // Three plays from a source and one at a point ask for the same missing clip. The single report
  // shows that both ways share one memory of the names already reported.
  for (int i = 0; i < 3; ++i) s->play();
  EXPECT_EQ(playClipAtPoint(world, "kaboom", {}), 0u);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(recorder.plays().empty());
  EXPECT_EQ(capture->count("Unknown sound clip \"kaboom\""), 1);
}

TEST_F(HeadlessAudio, PlayOnAwakeAndSwitchingOff) {
  AudioSource* quiet = source("beep", {}, false);
  AudioSource* loud = source("downloadHum", {}, true);
  // This source began to play while it was being attached, so the loop flag is set on a sound that
  // is already running.
  loud->loop = true;
  EXPECT_FALSE(quiet->isPlaying());
  EXPECT_TRUE(loud->isPlaying());

  // Switching the source off stops it; switching it on again plays anew.
  loud->setEnabled(false);
  EXPECT_FALSE(loud->isPlaying());
  loud->setEnabled(true);
  EXPECT_TRUE(loud->isPlaying());
  loud->object().setActive(false);
  EXPECT_FALSE(loud->isPlaying());
  // The two plays are the one on awake and the one on being enabled again. Deactivating the object
  // only stops the sound.
  EXPECT_EQ(recorder.countPlays("downloadHum"), 2);

  // A switched-off source does not play.
  loud->play();
  EXPECT_EQ(recorder.countPlays("downloadHum"), 2);

  // Destroying a playing source stops its sound.
  AudioSource* hum = source("downloadHum", {}, true);
  hum->loop = true;
  hum->play();
  world.destroy(&hum->object());
  world.frame(frameTime);
  EXPECT_EQ(recorder.activeVoices(), 0u);
}

// Bad values are brought into range on the way to the backend: the volume of 7 becomes 1, a blend
// that is not a number becomes 0, and pitch and minimum distance become positive. The maximum
// distance is never below the minimum, so the fade with distance keeps a sensible span.
TEST_F(HeadlessAudio, ValuesOutOfRangeAreKeptPlayable) {
  AudioSource* s = source("beep");
  s->volume = 7;
  s->pitch = -2;
  s->spatialBlend = std::nanf("");
  s->minDistance = 0;
  s->maxDistance = -5;
  s->play();
  const PlayRecord& r = recorder.plays().back();
  EXPECT_EQ(r.volume, 1.0f);
  EXPECT_GT(r.pitch, 0.0f);
  EXPECT_EQ(r.spatialBlend, 0.0f);
  const VoiceParams* v = recorder.voice(s->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_GT(v->minDistance, 0.0f);
  EXPECT_GE(v->maxDistance, v->minDistance);
}

TEST_F(HeadlessAudio, TheFirstEnabledListenerHears) {
  auto capture = world.log().capture();
  SceneObject* camera = world.createObject("Camera");
  camera->setPosition({3, 1.7f, -4});
  camera->setRotation(euler(0, 90, 0));
  camera->addComponent<AudioListener>();
  world.frame(frameTime);
  EXPECT_EQ(recorder.listenerPosition(), Vec3(3, 1.7f, -4));
  EXPECT_LT(angle(recorder.listenerRotation(), euler(0, 90, 0)), 1e-3f);

  // A second enabled listener: warned about once, and the first still hears.
  SceneObject* other = world.createObject("OtherCamera");
  other->setPosition({9, 9, 9});
  auto* second = other->addComponent<AudioListener>();
  // Three frames with two listeners enabled must still give one warning, so the check may run each
  // frame without flooding the log.
  for (int i = 0; i < 3; ++i) world.frame(frameTime);
  EXPECT_EQ(capture->count("audio listeners"), 1);
  EXPECT_EQ(recorder.listenerPosition(), Vec3(3, 1.7f, -4));

  // Once the first is off, the other one hears.
  camera->getComponent<AudioListener>()->setEnabled(false);
  world.frame(frameTime);
  EXPECT_EQ(recorder.listenerPosition(), Vec3(9, 9, 9));
  second->setEnabled(false);
}

TEST(AudioData, SourcesLoadFromSceneData) {
  World world(quietOptions());
  // Types have to be known to the registry before the loader meets them in the data. The source
  // plays on awake, so its fields must have been set by then for the record to carry the clip,
  // place and pitch.
  registerAudioComponents(world.registry());
  auto capture = world.log().capture();
  Json doc = {{"name", "Door"},
              {"position", {2, 0, 1}},
              {"components",
               {{{"type", "AudioSource"},
                 {"clip", "doorSlide"},
                 {"volume", 0.7},
                 {"pitch", 1.2},
                 {"loop", false},
                 {"spatialBlend", 1},
                 {"playOnAwake", true},
                 {"minDistance", 2},
                 {"maxDistance", 30}},
                {{"type", "AudioListener"}}}}};
  SceneObject* door = SceneLoader(world).instantiateTemplate(doc, "door", nullptr, 0);
  ASSERT_NE(door, nullptr);
  for (const LogLine& line : capture->lines()) EXPECT_EQ(line.level, LogLevel::Info) << line.text;
  auto* s = door->getComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(door->getComponent<AudioListener>(), nullptr);
  EXPECT_EQ(s->maxDistance, 30.0f);
  EXPECT_TRUE(s->isPlaying());  // played on awake
  const PlayRecord& r = AudioSystem::of(world).headless()->plays().back();
  EXPECT_EQ(r.clip, "doorSlide");
  EXPECT_EQ(r.position, Vec3(2, 0, 1));
  EXPECT_NEAR(r.pitch, 1.2f, 1e-6f);
}

// ---------------------------------------------------------------- device

// There may or may not be a device; either way sound works or falls back.
TEST(AudioDevice, WindowedWorldOpensADeviceOrFallsBackToRecording) {
  World world(quietOptions(false));
  auto capture = world.log().capture();
  AudioSystem& audio = AudioSystem::of(world);
  const std::string backend = audio.backend().name();
  ASSERT_TRUE(backend == "OpenAL" || backend == "headless") << backend;
  // The recorder exists exactly when it is the backend in use. Code that wants to read records
  // must therefore allow for null in a world with a window.
  EXPECT_EQ(audio.headless() != nullptr, backend == "headless");

  SceneObject* o = world.createObject("Speaker");
  o->addComponent<AudioListener>();
  auto* s = o->addComponent<AudioSource>();
  s->clip = "downloadHum";
  s->loop = true;
  s->spatialBlend = 1;
  s->play();
  EXPECT_TRUE(s->isPlaying());
  for (int i = 0; i < 5; ++i) world.frame(frameTime);
  EXPECT_TRUE(s->isPlaying());
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NE(playClipAtPoint(world, "success", {1, 0, 0}), 0u);
}

TEST(AudioDevice, AMissingDeviceFallsBackWithAWarning) {
  World world(quietOptions(false));
  auto capture = world.log().capture();
  AudioSystem& audio = AudioSystem::of(world);
  // A failed opening leaves a recorder behind as the backend, so later calls still get a voice id
  // and callers need no special case for a machine without sound.
  EXPECT_FALSE(audio.openDevice("Quorvane test device that does not exist"));
  EXPECT_TRUE(capture->contains("Sound is off"));
  ASSERT_NE(audio.headless(), nullptr);
  EXPECT_NE(playClipAtPoint(world, "beep", {0, 1, 0}), 0u);
  EXPECT_EQ(audio.headless()->countPlays("beep"), 1);
}

TEST(AudioDevice, OpenAlPlaysStopsAndReusesBuffersWhenADeviceOpens) {
  World world(quietOptions());
  std::string error;
  // The backend is opened directly and takes only the log from the world, whose own audio stays
  // headless. Without a device the test is skipped and does not fail.
  auto device = OpenAlBackend::open("", world.log(), error);
  if (!device) GTEST_SKIP() << "no sound device: " << error;
  ClipLibrary clips;
  PlayRequest hum;
  hum.clip = clips.find("downloadHum");
  hum.params.loop = true;
  PlayRequest beep;
  beep.clip = clips.find("beep");
  beep.params.spatialBlend = 1;
  beep.params.position = {2, 0, 5};

  ASSERT_TRUE(device->play(1, hum));
  EXPECT_TRUE(device->isPlaying(1));
  // More sounds than sources: the oldest sound that does not loop makes way,
  // and the loop keeps playing.
  for (VoiceId id = 2; id < 2 + OpenAlBackend::maxVoices + 5; ++id) EXPECT_TRUE(device->play(id, beep)) << id;
  EXPECT_EQ(device->activeVoices(), OpenAlBackend::maxVoices);
  EXPECT_TRUE(device->isPlaying(1));
  EXPECT_FALSE(device->isPlaying(2));
  // Two clips have been played many times, so two buffers mean that the samples are uploaded once
  // per clip and shared by its voices.
  EXPECT_EQ(device->bufferCount(), 2u);

  device->setListener({0, 1, 0}, euler(0, 45, 0), 0.5f);
  device->setVoice(1, {0.5f, 1.5f, true, 1, {1, 1, 1}, 1, 50});
  device->stop(1);
  EXPECT_FALSE(device->isPlaying(1));
  device->update(0);
  // An id that was never handed out is answered with false, so callers may ask about a voice
  // without keeping track of whether it still exists.
  EXPECT_FALSE(device->isPlaying(999));
}

// Both worlds step after the sound starts in the first one. A recorder or play list shared between
// worlds would show the beep in the second.
TEST(AudioWorlds, EachWorldHearsOnlyItsOwnSounds) {
  World a(quietOptions()), b(quietOptions());
  playClipAtPoint(a, "beep", {1, 0, 0});
  a.frame(frameTime);
  b.frame(frameTime);
  EXPECT_EQ(AudioSystem::of(a).headless()->countPlays("beep"), 1);
  EXPECT_TRUE(AudioSystem::of(b).headless()->plays().empty());
}

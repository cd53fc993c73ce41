/*
 * Tests sprite sheets, glowing surfaces and particle sounds by running frames and reading back
 * materials, render settings and recorded sounds. The quads share one material on purpose: an
 * effect has to work on a copy owned by its renderer, and a write that reached the shared material
 * would show up there. Frame times are chosen so that samples can be checked against exact texture
 * offsets.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/headless_backend.h"
#include "engine/render/particles.h"
#include "engine/render/renderers.h"
#include "src/environment/effects.h"
#include "station_fixture.h"

using namespace qv;

namespace {

struct EffectsWorld : ::testing::Test {
  StationWorld s{"effects"};
  World& w = *s.world;
  std::shared_ptr<Material> shared = std::make_shared<Material>("Sheet");

  MeshRenderer* quad(const char* name) {
    auto* r = w.createObject(name)->addComponent<MeshRenderer>();
    r->mesh = "quad";
    r->setSharedMaterial(0, shared);
    return r;
  }
  // A repeating 2 × 2 sheet at 4 frames a second. Fields are set before the
  // component is enabled, as a scene sets them.
  AnimateSpriteSheet* loopingSheet(Renderer& r) {
    // Switching the object off first delays the sheet's start until its fields are set; otherwise
    // it would begin with the default grid and speed.
    r.object().setActive(false);
    auto* sheet = r.object().addComponent<AnimateSpriteSheet>();
    sheet->RunOnce = false;
    sheet->Columns = 2;
    sheet->Rows = 2;
    sheet->FramesPerSecond = 4;
    r.object().setActive(true);
    return sheet;
  }
  void run(double seconds) { s.run(seconds); }
};

// Reads whichever material is in slot 0 at that moment, so once a sheet has swapped in its copy,
// the offset comes from the copy.
Vec2 offsetOf(Renderer& r) { return r.sharedMaterial(0)->mainTextureOffset(); }

}  // namespace

TEST_F(EffectsWorld, ASpriteSheetShowsItsFramesTopLeftToBottomRight) {
  MeshRenderer* r = quad("Sheet");
  auto* sheet = r->object().addComponent<AnimateSpriteSheet>();
  // The default sheet has 25 frames, shown for 0.1 s each.
  EXPECT_FLOAT_EQ(sheet->RunTimeInSeconds(), 2.5f);
  // The first sample is taken before a frame has run: the sheet must show its first frame as soon
  // as it is added.
  std::vector<Vec2> seen{offsetOf(*r)};
  for (int frame = 1; frame < 25; ++frame) {
    run(0.1);
    seen.push_back(offsetOf(*r));
  }
  for (int i = 0; i < 25; ++i) {
    // Texture v grows upwards, so the top row has the largest offset. Frame 0 is row 4, column 0,
    // at (0, 0.8); frame 7 is row 3, column 2, at (0.4, 0.6).
    int row = 4 - i / 5, column = i % 5;
    EXPECT_NEAR(seen[size_t(i)].x, column * 0.2f, 1e-5f) << "frame " << i;
    EXPECT_NEAR(seen[size_t(i)].y, row * 0.2f, 1e-5f) << "frame " << i;
  }
  EXPECT_EQ(r->sharedMaterial(0)->mainTextureScale(), (Vec2{0.2f, 0.2f}));
  run(1.0);
  EXPECT_NEAR(offsetOf(*r).x, 0.8f, 1e-5f) << "RunOnce stops on the bottom-right frame";
  EXPECT_NEAR(offsetOf(*r).y, 0.0f, 1e-5f);
  EXPECT_EQ(shared->mainTextureOffset(), (Vec2{0, 0})) << "the shared material never takes the sheet's frames";
  EXPECT_EQ(shared->mainTextureScale(), (Vec2{1, 1}));
  // The renderer must hold the very copy the component keeps, or offsets written to that copy
  // would not be seen.
  EXPECT_EQ(r->sharedMaterial(0), sheet->materialCopy.get());
}

TEST_F(EffectsWorld, ARepeatingSheetStartsAgainWithoutAPause) {
  MeshRenderer* r = quad("Loop");
  loopingSheet(*r);
  // (0, 0.5) (0.5, 0.5) (0, 0) (0.5, 0), then the top row again.
  run(0.25 * 4);
  // Four frames of 0.25 s take up exactly one pass, so at 1 s the first frame is back. A pause
  // between passes would still show the last one.
  EXPECT_NEAR(offsetOf(*r).x, 0.0f, 1e-5f);
  EXPECT_NEAR(offsetOf(*r).y, 0.5f, 1e-5f);
  run(0.25);
  EXPECT_NEAR(offsetOf(*r).x, 0.5f, 1e-5f);
  EXPECT_NEAR(offsetOf(*r).y, 0.5f, 1e-5f);
}

TEST_F(EffectsWorld, SwitchingASheetOffAndOnRestartsItWithOnePassOnly) {
  MeshRenderer* r = quad("Toggled");
  AnimateSpriteSheet* sheet = loopingSheet(*r);
  run(0.3);  // on the second frame, the third due at 0.5 s
  sheet->setEnabled(false);
  run(0.5);
  EXPECT_NEAR(offsetOf(*r).x, 0.5f, 1e-5f) << "a switched-off sheet holds its frame";
  EXPECT_NEAR(offsetOf(*r).y, 0.5f, 1e-5f);
  sheet->setEnabled(true);
  // From the top again, one frame every quarter second, no leftover pass in between.
  const Vec2 expected[] = {{0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    // The first sample comes 0.05 s after switching on and the rest every 0.25 s, which keeps each
    // one away from the frame boundaries. A second pass still running would push the offsets out
    // of step.
    run(i == 0 ? 0.05 : 0.25);
    EXPECT_NEAR(offsetOf(*r).x, expected[i].x, 1e-5f) << "frame " << i;
    EXPECT_NEAR(offsetOf(*r).y, expected[i].y, 1e-5f) << "frame " << i;
  }
}

TEST_F(EffectsWorld, AGlowLightsTheRenderersOwnMaterialAndTellsTheLighting) {
  MeshRenderer* r = quad("Screen");
  auto* glow = r->object().addComponent<HDRColorChange>();
  glow->colorStart = Color(0.2f, 1.0f, 0.4f, 1);
  // Taken before the glow has run a frame, so the check below shows exactly one lighting update,
  // not one per frame.
  int updates = RenderSettings::of(w).environmentUpdates;
  run(0.05);
  Material* own = r->sharedMaterial(0);
  // The glow needs its own material, because keyword and emission colour set on the shared one
  // would light other quads too.
  EXPECT_NE(own, shared.get());
  EXPECT_TRUE(own->isKeywordEnabled(Material::emissionKeyword));
  EXPECT_EQ(own->emissionColor(), glow->colorStart);
  EXPECT_FALSE(shared->isKeywordEnabled(Material::emissionKeyword));
  EXPECT_EQ(r->realtimeEmission, glow->colorStart);
  EXPECT_EQ(RenderSettings::of(w).environmentUpdates, updates + 1);
  EXPECT_EQ(glow->rend.get(), r);

  // Without a renderer it says so and does nothing else.
  w.createObject("Nothing")->addComponent<HDRColorChange>();
  run(0.05);
  EXPECT_TRUE(s.log->contains(LogLevel::Warning, "HDRColorChange"));
}

TEST_F(EffectsWorld, ParticleBirthsPlayTheSoundOncePerFrameOfGrowth) {
  SceneObject* o = w.createObject("Funken");
  auto* emitter = o->addComponent<ParticleSystem>();
  emitter->playOnAwake = false;
  emitter->stop();
  // Outlasts the test, so no particle dies and the count changes only through the emit calls
  // below.
  emitter->startLifetime = 100;
  auto* source = o->addComponent<AudioSource>();
  source->playOnAwake = false;
  auto* sound = o->addComponent<ParticleSound>();
  sound->OnBirthSound = "particleCrackle";
  auto* rec = dynamic_cast<HeadlessAudioBackend*>(&AudioSystem::of(w).backend());
  ASSERT_NE(rec, nullptr);
  run(0.05);
  ASSERT_EQ(sound->emitter.get(), emitter) << "the emitter defaults to the object's own";

  emitter->emit(3);
  // Exactly one frame: 1/60 * 60 + 0.5 truncates to 1.
  run(1.0 / 60);
  EXPECT_EQ(rec->countPlays("particleCrackle"), 1);
  // Growth by two within one frame still gives one more sound, since what counts is that the
  // number rose, not by how much.
  emitter->emit(2);  // 3 to 5 in one frame
  run(1.0 / 60);
  EXPECT_EQ(rec->countPlays("particleCrackle"), 2);
  EXPECT_EQ(sound->particleNum, 5);
  // Thirty frames with the count steady at 5.
  run(0.5);
  EXPECT_EQ(rec->countPlays("particleCrackle"), 2) << "no growth, no sound";
  EXPECT_EQ(source->clip, "particleCrackle");
}

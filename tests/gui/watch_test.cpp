// quorvane --watch on a display: a short match of AI players drawn through
// the onlooker's camera, which the window's keys fly and Tab sends after
// each player in turn, while the players' own input never hears of them;
// after the end the replay draws through its own camera.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/spectator.h"
#include "apps/quorvane/watch.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/backend/render_system.h"
#include "engine/render/renderers.h"
#include "engine/ui/layout.h"
#include "src/replay/replay_view.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/client_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/network_messages.h"
#include "src/interaction/spieler_interakt.h"
#include "src/match/spieler_network_setup.h"
#include "tests/gui/display.h"

using namespace qv;

namespace {

// Puts synthetic key and mouse events into SDL's queue, runs a watch session frame by frame so
// that it picks them up, then reads the onlooker's camera, the render plan or the replay view. A
// pushed event shows its effect only after a frame, so frames must run between a push and its
// check. Each fixture test opens one session and carries it through the match into the replay,
// with later checks building on the state earlier ones left. The last test uses no session: it
// starts the client as a separate process and compares exit codes.
void pushKey(SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = SDL_GetKeyFromScancode(key);
  SDL_PushEvent(&e);
}

// A mouse event at a widget's middle, in window pixels from the top left.
void pushMouse(Uint32 type, Vec2 screen, int windowHeight) {
  SDL_Event e{};
  e.type = type;
  // Widget positions count y from the bottom, SDL from the top: in a window 180 high, a middle at
  // y 30 becomes 150.
  int x = int(screen.x), y = windowHeight - int(screen.y);
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

// Opens a small offscreen session with a fixed seed and a fixed plan for each side. GoogleTest
// calls TearDown after a skip in SetUp too, so it must cope with a session that was never opened
// and a folder that was never made.
struct WatchFixture : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's folder.
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("qv-gui-watch-" + std::to_string(getpid()));
  std::unique_ptr<WatchSession> session;

  void SetUp() override {
    std::string reason;
    if (!ensureTestDisplay(reason)) GTEST_SKIP() << "no display for the gui tests: " << reason;
    WatchOptions o;
    o.width = 320;
    o.height = kHeight;
    o.offscreen = true;
    o.match.seed = 5;
    o.match.traitorPlan = PlanKind::Upload;
    o.match.securityPlan = PlanKind::Inspect;
    auto rules = std::make_shared<GameplaySettings>();
    // The low limit brings the end and the replay within the frame budgets the tests wait with.
    rules->timeLimit = 12;
    o.match.rules = rules;
    o.match.dataFolder = data.string();
    session = WatchSession::open(o, reason);
    if (!session) GTEST_SKIP() << "no OpenGL 3.3 to draw with: " << reason;
  }
  void TearDown() override {
    // The session goes first, because its match was given this folder for its data.
    session.reset();
    std::filesystem::remove_all(data);
  }
  // Frames through the window's own loop until pred holds; false after maxFrames.
  template <class Pred>
  bool framesUntil(Pred pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      EXPECT_TRUE(session->frame());
    }
    // The last frame may have made the condition true, so maxFrames frames get maxFrames + 1
    // looks.
    return pred();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) session->frame();
  }
  Vec3 eye() { return session->spectator().camera()->object().position(); }
  static constexpr int kHeight = 180;
  // A missing widget is recorded as a failure but does not stop the test; the caller then gets a
  // default Vec2.
  Vec2 middleOf(const std::string& path) {
    SceneObject* widget = session->world().find(path);
    EXPECT_NE(widget, nullptr) << path;
    std::optional<Vec2> c = widget ? ui::screenCenterOf(*widget) : std::nullopt;
    return c.value_or(Vec2{});
  }
  // Moves the pointer onto the widget, then presses and releases with two frames after each, so
  // that the press and the release are met in separate frames and both are handled on return.
  void click(const std::string& path) {
    Vec2 at = middleOf(path);
    pushMouse(SDL_MOUSEMOTION, at, kHeight);
    pushMouse(SDL_MOUSEBUTTONDOWN, at, kHeight);
    frames(2);
    pushMouse(SDL_MOUSEBUTTONUP, at, kHeight);
    frames(2);
  }
};

TEST_F(WatchFixture, DrawsTheMatchThroughTheOnlookersCameraWhichFliesAndFollowsEachPlayer) {
  World& world = session->world();
  Spectator& spectator = session->spectator();
  RenderSystem& render = RenderSystem::of(world);
  EXPECT_EQ(session->graphics().input(), nullptr) << "the window's devices are no input of the players' world";

  ASSERT_TRUE(framesUntil([&] { return session->match().securityPilot().view().matchRunning(); }, 90 * 60))
      << "the match starts";
  frames(5);
  ASSERT_EQ(render.plan().passCount, 1u);
  EXPECT_EQ(render.plan().passes[0].camera, spectator.camera()) << "the station is drawn through the onlooker alone";
  EXPECT_GT(session->graphics().renderer().lastStats().instances, 0) << "a frame of the station was drawn";
  EXPECT_FALSE(spectator.camera()->isActiveAndEnabled()) << "not one of the world's own cameras";

  // Free flight: W held for half a second moves the camera along its view.
  Vec3 before = eye(), ahead = spectator.camera()->object().forward();
  pushKey(SDL_SCANCODE_W, true);
  frames(30);
  pushKey(SDL_SCANCODE_W, false);
  frames(1);
  Vec3 moved = eye() - before;
  // Thirty frames count as half a second, so the path is half of flySpeed. The part along the old
  // view and the whole length must both come to that value, which leaves little room for sideways
  // drift.
  EXPECT_NEAR(dot(moved, ahead), Spectator::flySpeed * 0.5f, 0.2f);
  EXPECT_NEAR(length(moved), Spectator::flySpeed * 0.5f, 0.2f);

  struct Step {
    SpectatorMode mode;
    SceneObject* player;
  };
  SceneObject* traitor = nullptr;
  for (Interaktion::SpielerInterakt* p : world.findComponents<Interaktion::SpielerInterakt>())
    if (p->istSaboteur) traitor = &p->object();
  ASSERT_NE(traitor, nullptr);
  SceneObject* security = SpielerNetworkSetup::meinPlayer(world);
  ASSERT_NE(security, nullptr);
  // Each round presses Tab once from the mode the round before left, so the order of this list is
  // the cycle itself and the third press closes it.
  for (const Step& step : {Step{SpectatorMode::FollowTraitor, traitor}, Step{SpectatorMode::FollowSecurity, security},
                           Step{SpectatorMode::Free, nullptr}}) {
    SCOPED_TRACE(spectatorModeName(step.mode));
    pushKey(SDL_SCANCODE_TAB, true);
    pushKey(SDL_SCANCODE_TAB, false);
    // A second and a half passes before the position is measured, so that the settled view is
    // compared and not the change to it.
    frames(90);
    EXPECT_EQ(spectator.mode(), step.mode);
    EXPECT_EQ(spectator.followed(), step.player);
    if (!step.player) continue;
    if (step.player == security) {
      const SceneObject& eyes = SpielerNetworkSetup::local(world)->PlayerCamera()->object();
      EXPECT_LT(distance(eye(), eyes.position()), 0.01f) << "the shown client's own player, through its eyes";
      EXPECT_LT(angle(spectator.camera()->object().rotation(), eyes.rotation()), 0.5f);
      continue;
    }
    Vec3 offset = eye() - step.player->position();
    // Height is left out: only the distance over the ground is compared with followDistance.
    float behind = length(Vec3{offset.x, 0, offset.z});
    EXPECT_NEAR(behind, Spectator::followDistance, 0.8f) << "a few metres behind the player";
    // The point looked for lies 1.5 above the player's position. Viewport x and y of 0.5 are the
    // middle, and z must be positive because a point behind the camera could project there too.
    Vec3 seen = spectator.camera()->worldToViewportPoint(step.player->position() + Vec3{0, 1.5f, 0});
    EXPECT_GT(seen.z, 0);
    EXPECT_NEAR(seen.x, 0.5f, 0.1f) << "the player in the middle of the view";
    EXPECT_NEAR(seen.y, 0.5f, 0.1f);
  }

  // To the end: the result shows, then the replay draws through its own camera.
  ASSERT_TRUE(framesUntil([&] { return !session->match().securityPilot().view().resultText().empty(); }, 40 * 60));
  ASSERT_TRUE(framesUntil([&] { return world.scenes().activeName() == NetworkMessages::ReplayScene; }, 30 * 60));
  frames(3);
  EXPECT_EQ(render.drawingCamera(), nullptr);
  ASSERT_GE(render.plan().passCount, 1u);
  EXPECT_NE(render.plan().passes[0].camera, spectator.camera());
}

// After the end the window's pointer and keys work the replay screen as in
// the normal client: speed, pause, the time slider dragged, and back.
TEST_F(WatchFixture, TheReplayAfterTheMatchTakesTheWindowsPointerAndKeys) {
  World& world = session->world();
  ASSERT_TRUE(framesUntil([&] { return world.scenes().activeName() == NetworkMessages::ReplayScene; }, 90 * 60));
  frames(30);
  ASSERT_NE(session->graphics().input(), nullptr) << "the devices reach the replay's widgets";
  ReplayView* view = world.findComponent<ReplayView>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->replayIsRunning);

  click("ReplayCanvas/Steuerung/Tempo");
  EXPECT_EQ(view->replaySpeed, 2);
  // The pressed button keeps the keyboard's focus: Space presses it again.
  pushKey(SDL_SCANCODE_SPACE, true);
  pushKey(SDL_SCANCODE_SPACE, false);
  frames(2);
  EXPECT_EQ(view->replaySpeed, 4) << "a key presses the focused button";

  click("ReplayCanvas/Steuerung/Pause");
  EXPECT_FALSE(view->replayIsRunning);
  // click has run two frames since the release, so the pause is already in force when this time is
  // read and the later comparison can be exact.
  float paused = view->replayTime;
  frames(10);
  EXPECT_EQ(view->replayTime, paused) << "paused, the time stands";

  // The slider's handle dragged to the right end of its track: the end of the recording.
  Vec2 handle = middleOf("ReplayCanvas/Steuerung/Zeitleiste/Griffbereich/Griff");
  std::optional<ui::Rect> track = ui::screenRectOf(*world.find("ReplayCanvas/Steuerung/Zeitleiste"));
  ASSERT_TRUE(track);
  pushMouse(SDL_MOUSEMOTION, handle, kHeight);
  pushMouse(SDL_MOUSEBUTTONDOWN, handle, kHeight);
  frames(2);
  // A short move, one to 60 percent of the track, then one 20 pixels past its end: with a track at
  // x 40 and 200 wide, the last two go to 160 and 260. The overshoot must be held at maxValue.
  for (float x : {handle.x + 10, track->x + track->width * 0.6f, track->x + track->width + 20}) {
    pushMouse(SDL_MOUSEMOTION, {x, handle.y}, kHeight);
    frames(2);
  }
  // Has to be checked before the button goes up, since the release ends the drag.
  EXPECT_TRUE(view->isDraggingSlider);
  pushMouse(SDL_MOUSEBUTTONUP, {track->x + track->width + 20, handle.y}, kHeight);
  frames(2);
  EXPECT_FALSE(view->isDraggingSlider);
  EXPECT_NEAR(view->replayTime, view->timeSlider->maxValue, 0.01f) << "dragged to the end";
  EXPECT_FALSE(view->replayIsRunning) << "the replay stays paused after the drag";

  click("ReplayCanvas/Steuerung/Zurueck");
  frames(3);
  EXPECT_EQ(world.scenes().activeName(), "MainMenu");
}

// Runs the binary through the shell with its output thrown away. The environment text stands in
// front of the command, so it may be an env call that removes variables. Returns the exit code, or
// -1 if the status reports no normal exit.
int runClient(const std::string& arguments, const std::string& environment = "") {
  std::string command = environment + " " + QV_QUORVANE_BINARY + " " + arguments + " > /dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Watch, SaysWhyItCannotStart) {
  EXPECT_EQ(runClient("--watch --traitor nonsense"), 2) << "an unknown plan";
  EXPECT_EQ(runClient("--watch --rules /nonexistent/rules.json"), 2) << "a rules file that is not there";
  EXPECT_EQ(runClient("--watch --headless"), 2);
  EXPECT_NE(runClient("--traitor upload"), 0) << "the match's options go with --watch";
  // Both display variables are removed and SDL is held to x11, so the start fails even on a
  // machine that has a display.
  EXPECT_EQ(runClient("--watch", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11"), 3) << "no display";
}

}  // namespace

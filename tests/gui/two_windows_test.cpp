// Two quorvane windows and a quorvane-server on one machine play a public and
// a private match to the end, watch the replay and come back to the main
// menu, worked the way a person works them: the X server's own pointer and
// keys (xdotool) press the menu's buttons, type the private game's key and
// press the replay's back button; in the station each window's autopilot
// holds the controls. The windows run on a private Xvfb, never on a person's
// screen. With QV_PLAY_SHOTS=DIR (and ImageMagick's import) a picture of the
// screen is written at every step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/gui/display.h"
#include "tests/gui/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xsession;

namespace {

constexpr int kWidth = 640, kHeight = 360;  // each window; side by side on the screen

struct TwoWindows : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qv-gui-two-windows-" + std::to_string(getpid()));
  std::string display;
  std::unique_ptr<Child> server;
  GameWindow host{"host"}, guest{"guest"};
  std::unique_ptr<Layout> layout;
  fs::path shots;
  int shotNumber = 0;

  void SetUp() override {
    if (!executable("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool to press keys and buttons (scripts/deps installs it)";
    std::string reason;
    display = startPrivateDisplay(2 * kWidth, kHeight, reason);
    if (display.empty()) GTEST_SKIP() << "no display for the gui tests: " << reason;
    if (const char* s = std::getenv("QV_PLAY_SHOTS"); s && *s && executable("/usr/bin/import")) {
      shots = s;
      fs::create_directories(shots);
    }
    fs::create_directories(dir);
    layout = std::make_unique<Layout>(dir / "layout", kWidth, kHeight);
  }
  void TearDown() override {
    host.process.reset();
    guest.process.reset();
    server.reset();
    if (!HasFailure()) fs::remove_all(dir);
    else std::printf("logs kept in %s\n", dir.c_str());
  }

  void shot(const std::string& step) {
    if (shots.empty()) return;
    char name[128];
    std::snprintf(name, sizeof name, "%02d-%s.png", ++shotNumber, step.c_str());
    onDisplay(display, "import -window root " + (shots / name).string());
  }

  void open(GameWindow& w, const std::string& server, const std::string& plan, const std::string& settings) {
    w.data = dir / w.name;
    fs::create_directories(w.data);
    if (!settings.empty()) std::ofstream(w.data / "settings.json") << settings;
    w.process = std::make_unique<Child>(
        std::vector<std::string>{QV_QUORVANE_BINARY, "--server", server, "--data-dir", w.data.string(), "--size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight), "--autopilot", plan},
        display, dir / (w.name + ".out"));
  }
  void xdo(const std::string& actions) { onDisplay(display, "xdotool " + actions); }
  // Presses a widget with the mouse as a person does: move there, press, let go.
  void press(GameWindow& w, const std::string& scene, const std::string& widget) {
    ASSERT_TRUE(pressWidget(display, w, *layout, scene, widget)) << "no widget " << widget << " in " << scene;
  }
  // Drags a slider's handle to the left end of its track.
  void dragToStart(GameWindow& w, const std::string& scene, const std::string& handle, const std::string& track) {
    auto from = layout->point(scene, handle);
    auto to = layout->point(scene, track);
    ASSERT_TRUE(from && to) << "no slider " << handle;
    int left = to->first - 200;
    xdo("mousemove --window " + w.window + " " + std::to_string(from->first) + " " + std::to_string(from->second) +
               " sleep 0.15 mousedown 1 sleep 0.1 mousemove --window " + w.window + " " +
               std::to_string((from->first + left) / 2) + " " + std::to_string(from->second) +
               " sleep 0.1 mousemove --window " + w.window + " " + std::to_string(left) + " " +
               std::to_string(from->second) + " sleep 0.1 mouseup 1 sleep 0.3");
  }
  void type(GameWindow& w, const std::string& text) {
    // type takes every word after it as text: it comes last.
    xdo("windowfocus " + w.window + " sleep 0.2 type --delay 60 " + text);
    std::this_thread::sleep_for(300ms);
  }

  // Both windows, from the match's end to the main menu through the replay.
  void playToTheMenu(const char* match) {
    SCOPED_TRACE(match);
    for (GameWindow* w : {&host, &guest}) ASSERT_TRUE(w->await("Ending game", 120s)) << w->name << " saw no end";
    shot(std::string(match) + "-result");
    for (GameWindow* w : {&host, &guest})
      ASSERT_TRUE(w->await("Loaded scene Replay", 30s)) << w->name << " showed no replay";
    std::this_thread::sleep_for(1500ms);
    shot(std::string(match) + "-replay");
    for (GameWindow* w : {&host, &guest}) {
      press(*w, "Replay", "Steuerung/Zurueck");
      ASSERT_TRUE(w->await("Loaded scene MainMenu", 15s)) << w->name << "'s back button led nowhere";
    }
    std::this_thread::sleep_for(1s);
    shot(std::string(match) + "-menu");
  }
};

TEST_F(TwoWindows, PlayAPublicAndAPrivateMatchToTheMainMenuAndTheRatePromptAfterTheThird) {
  std::string address;
  server = startServer(QV_SERVER_BINARY, display, dir / "server.out", address);
  ASSERT_FALSE(address.empty()) << "quorvane-server did not start:\n" << readFile(dir / "server.out");
  // The host has played one match before: this session's second is its third.
  open(host, address, "upload", R"({"alreadyShowedPopup": 0, "numberOfGamesPlayed": 1})");
  open(guest, address, "accuse-traitor", "");
  for (GameWindow* w : {&host, &guest}) {
    w->window = w->find(display);
    if (w->process->exitCode() == 3) GTEST_SKIP() << "the client found no OpenGL 3.3 on this display";
    ASSERT_FALSE(w->window.empty()) << w->name << " showed no window:\n" << readFile(dir / (w->name + ".out"));
  }
  xdo("windowmove " + host.window + " 0 0");
  xdo("windowmove " + guest.window + " " + std::to_string(kWidth) + " 0");
  for (GameWindow* w : {&host, &guest}) ASSERT_TRUE(w->await("connected to master", 30s)) << w->name;
  std::this_thread::sleep_for(500ms);
  shot("menus");

  // Public: the host chooses the traitor, the guest the security and a game at random.
  press(host, "MainMenu", "Button Online");
  shot("public-choose-side");
  press(host, "MainMenu", "Verraeter/Button");
  press(guest, "MainMenu", "Button Online");
  press(guest, "MainMenu", "Sicherheit/Button");
  for (GameWindow* w : {&host, &guest}) ASSERT_TRUE(w->await("Loaded scene SpaceStation", 30s)) << w->name;
  ASSERT_TRUE(guest.await("I am security", 30s));
  std::this_thread::sleep_for(2s);
  shot("public-match");
  playToTheMenu("public");
  EXPECT_FALSE(host.loggedSinceLastAwait("Showing the rate prompt")) << "only after the third match";

  // Private: the host sets the rules and the key, the guest types the key into the popup.
  const std::string key = "qv" + std::to_string(getpid());
  press(host, "MainMenu", "Button Privat");
  press(host, "MainMenu", "Verraeter/Button");
  dragToStart(host, "MainMenu", "Zeitlimit/Regler/Griffbereich/Griff", "Zeitlimit/Regler");
  press(host, "MainMenu", "Spieleinstellungen/Schluessel");
  type(host, key);
  shot("private-settings");
  press(host, "MainMenu", "Spieleinstellungen/Button Start");
  ASSERT_TRUE(host.await("roomName: |" + key + "|", 15s)) << "the typed key names the room";
  ASSERT_TRUE(host.await("Loaded scene SpaceStation", 30s));
  press(guest, "MainMenu", "Button Privat");
  press(guest, "MainMenu", "Sicherheit/Button");
  press(guest, "MainMenu", "Schluesselfenster/Schluessel");
  type(guest, key);
  shot("private-key-popup");
  press(guest, "MainMenu", "Schluesselfenster/Button Beitreten");
  ASSERT_TRUE(guest.await("Trying to join room: " + key, 15s));
  ASSERT_TRUE(guest.await("Loaded scene SpaceStation", 30s));
  std::this_thread::sleep_for(2s);
  shot("private-match");
  playToTheMenu("private");
  EXPECT_TRUE(host.await("Showing the rate prompt", 5s)) << "the host's third match";
  EXPECT_FALSE(guest.loggedSinceLastAwait("Showing the rate prompt")) << "the guest's second match";
}

}  // namespace

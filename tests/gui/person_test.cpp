// A person at a desktop, through the X server alone: quorvane in a window on
// a private Xvfb, worked only with xdotool's key presses, mouse motion and
// clicks, never with the named controls. The test moves the free pointer to
// turn the view, clicks into the view to capture the pointer, and presses
// Escape for the pause; in between, an AI player's hands (--autopilot-keys)
// write which keys to press and how far to move the mouse, and the test
// plays those lines on the X server as they come: every look, step and hold
// reaches the game through its devices as a person's would. The game's log
// tells what its window showed. With QV_PLAY_SHOTS=DIR a picture of the
// screen is kept at every step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/gui/display.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace xsession;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Plays the lines that the hands append to their file on the display, as they
// come (lines that piled up meanwhile go in one call, in order), and keeps
// count of what it played.
class KeyPlayer {
 public:
  KeyPlayer(std::string display, fs::path file) : display_(std::move(display)), file_(std::move(file)) {
    std::ofstream(file_).flush();
    thread_ = std::thread([this] { run(); });
  }
  ~KeyPlayer() {
    stop_ = true;
    thread_.join();
  }
  // How often a command ("keydown e", "click 1") was played.
  int played(const std::string& command) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countOf(command);
  }
  // Pixels the mouse was moved up and down, summed without signs.
  long travelY() const { return travelY_; }

 private:
  int countOf(const std::string& command) const {
    int n = 0;
    for (size_t at = played_.find(command); at != std::string::npos; at = played_.find(command, at + 1)) ++n;
    return n;
  }
  void run() {
    size_t read = 0;
    static const std::regex motion("mousemove_relative -- -?[0-9]+ (-?[0-9]+)");
    while (!stop_) {
      std::string all = readFile(file_);
      size_t end = all.rfind('\n');
      if (end == std::string::npos || end + 1 <= read) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      std::string lines = all.substr(read, end - read);
      read = end + 1;
      std::string commands;
      std::stringstream in(lines);
      for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        commands += line + " ";
        for (std::sregex_iterator m(line.begin(), line.end(), motion), none; m != none; ++m)
          travelY_ += std::labs(std::stol((*m)[1]));
      }
      onDisplay(display_, "xdotool " + commands);
      std::lock_guard<std::mutex> lock(mutex_);
      played_ += commands;
    }
  }

  std::string display_;
  fs::path file_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> travelY_{0};
  mutable std::mutex mutex_;
  std::string played_;
};

// "carried 350/1000, uploaded 0/2500" in the hands' reports: the amount before the slash.
int shownAmount(const std::string& log, const std::string& what) {
  std::regex pattern(what + " ([0-9]+)/[0-9]+");
  int last = -1;
  for (std::sregex_iterator m(log.begin(), log.end(), pattern), none; m != none; ++m) last = std::stoi((*m)[1]);
  return last;
}

struct PersonAtTheDesk : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qv-gui-person-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string display;
  GameWindow game{"person"};
  std::unique_ptr<KeyPlayer> keys;
  std::unique_ptr<Layout> layout;
  fs::path shots;
  int shotNumber = 0;

  void SetUp() override {
    if (!executable("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool to press keys and buttons (scripts/deps installs it)";
    if (!executable("/usr/bin/import")) GTEST_SKIP() << "no ImageMagick import to look at the screen (scripts/deps installs it)";
    std::string reason;
    display = startPrivateDisplay(kWidth, kHeight, reason);
    if (display.empty()) GTEST_SKIP() << "no display for the gui tests: " << reason;
    if (const char* s = std::getenv("QV_PLAY_SHOTS"); s && *s) {
      shots = s;
      fs::create_directories(shots);
    }
    fs::create_directories(dir);
    game.data = dir / "data";
    fs::create_directories(game.data);
  }
  void TearDown() override {
    if (game.process) game.process->stop();
    keys.reset();
    if (!HasFailure()) fs::remove_all(dir);
    else std::printf("logs kept in %s\n", dir.c_str());
  }

  // Starts the game; an --autopilot among the arguments gets its hands on the keyboard and mouse.
  void start(std::vector<std::string> arguments) {
    keys = std::make_unique<KeyPlayer>(display, dir / "keys");
    std::vector<std::string> argv{QV_QUORVANE_BINARY, "--data-dir", game.data.string(), "--size",
                                  std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    if (std::find(arguments.begin(), arguments.end(), "--autopilot") != arguments.end())
      argv.insert(argv.end(), {"--autopilot-keys", (dir / "keys").string()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    game.process = std::make_unique<Child>(argv, display, dir / "out.txt");
    game.window = game.find(display);
    if (game.process->exitCode() == 3) GTEST_SKIP() << "the client found no OpenGL 3.3 on this display";
    ASSERT_FALSE(game.window.empty()) << "no window:\n" << readFile(dir / "out.txt");
    xdo("windowmove " + game.window + " 0 0 windowfocus " + game.window);
  }
  void xdo(const std::string& actions) { onDisplay(display, "xdotool " + actions); }
  // The screen as it is now; also kept under QV_PLAY_SHOTS.
  Picture look(const std::string& step) {
    fs::path file = dir / "screen.png";
    onDisplay(display, "import -window root " + file.string());
    if (!shots.empty()) {
      char name[128];
      std::snprintf(name, sizeof name, "%02d-%s.png", ++shotNumber, step.c_str());
      fs::copy_file(file, shots / name, fs::copy_options::overwrite_existing);
    }
    Picture p;
    EXPECT_TRUE(readPng(file, p)) << step;
    return p;
  }
  // The yaws at which the view came to rest, from the game's log.
  std::vector<float> rests() const {
    static const std::regex rest("The view rests at yaw ([0-9.]+)");
    std::string log = game.log();
    std::vector<float> yaws;
    for (std::sregex_iterator m(log.begin(), log.end(), rest), none; m != none; ++m) yaws.push_back(std::stof((*m)[1]));
    return yaws;
  }
  // The yaw at which the view rests once it rested more than `before` times
  // and then stayed at rest for a second (a turn that paused midway rests twice).
  float restingYaw(size_t before) {
    auto until = std::chrono::steady_clock::now() + 20s;
    while (rests().size() <= before && std::chrono::steady_clock::now() < until && game.process->running())
      std::this_thread::sleep_for(100ms);
    for (size_t n = rests().size();;) {
      std::this_thread::sleep_for(1s);
      size_t m = rests().size();
      if (m == n) break;
      n = m;
    }
    std::vector<float> yaws = rests();
    if (yaws.size() <= before) {
      ADD_FAILURE() << "the view did not come to rest";
      return std::nanf("");
    }
    return yaws.back();
  }
  // Does what turns the view; where it then rests.
  float yawAfter(const std::function<void()>& turn) {
    size_t before = rests().size();
    turn();
    return restingYaw(before);
  }
  static float signedDegrees(float d) {
    d = std::fmod(d, 360.0f);
    return d > 180 ? d - 360 : d <= -180 ? d + 360 : d;
  }
  void clickIntoTheView() { xdo("mousemove --window " + game.window + " 640 360 sleep 0.2 click 1"); }
  // Waits until the hands report an amount above `above`; the amount.
  int awaitAmount(const std::string& what, int above, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && game.process->running()) {
      int shown = shownAmount(game.log(), what);
      if (shown > above) return shown;
      std::this_thread::sleep_for(200ms);
    }
    return shownAmount(game.log(), what);
  }
};

// The centre mark: a light dot in a darker ring at the middle of the view.
void expectCentreMark(const Picture& p) {
  int cx = p.width / 2, cy = p.height / 2;
  qv::Color centre = p.mean(cx, cy, 1);
  float light = (centre.r + centre.g + centre.b) / 3;
  EXPECT_GT(light, 0.8f) << "the centre mark's dot";
  for (auto [dx, dy] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}}) {
    qv::Color ring = p.at(cx + dx, cy + dy);
    EXPECT_LT((ring.r + ring.g + ring.b) / 3, light - 0.25f) << "its ring at " << dx << "," << dy;
  }
}

// Practice as the traitor, looking around by hand: the free mouse turns the
// view, a click into it captures the pointer, and the captured mouse turns the
// view as far as it goes: a whole turn, further than the screen is wide,
// comes back to the same view (a free pointer would stop at the screen's
// edge). The display shows the centre mark and no touch controls. Escape
// pauses and lets the pointer go; the second Escape resumes and captures it again.
TEST_F(PersonAtTheDesk, LooksAroundWithTheMouseCapturedAndWithoutAnEdge) {
  start({"--practice", "traitor", "--opponent", "idle"});
  ASSERT_TRUE(game.await("I am traitor", 60s));
  std::this_thread::sleep_for(3s);  // the body settles on the floor
  xdo("mousemove --window " + game.window + " 640 360");
  float first = restingYaw(0);  // the view rests from the start, or after this move
  expectCentreMark(look("match"));
  // A quarter of a turn at the default sensitivity.
  float turned = yawAfter([&] { xdo("mousemove_relative -- 450 0"); });
  EXPECT_NEAR(signedDegrees(turned - first), 90, 3) << "the free mouse turns the view";

  clickIntoTheView();
  ASSERT_TRUE(game.await("Pointer locked", 10s)) << "a click into the view captures the pointer";
  float captured = restingYaw(0);
  auto turn = [&](int pixels) {
    std::string moves;
    for (int moved = 0; moved < pixels; moved += 100) moves += "mousemove_relative -- 100 0 sleep 0.03 ";
    return yawAfter([&] { xdo(moves); });
  };
  EXPECT_NEAR(signedDegrees(turn(900) - captured), 180, 3) << "half a turn, further than the screen is wide";
  EXPECT_NEAR(signedDegrees(turn(900) - captured), 0, 3) << "a whole turn comes back to the first view";
  expectCentreMark(look("a-whole-turn"));

  xdo("key Escape");
  EXPECT_TRUE(game.await("Pointer released", 5s)) << "Escape opens the pause menu and lets the pointer go";
  std::this_thread::sleep_for(500ms);
  look("paused");
  xdo("key Escape");
  EXPECT_TRUE(game.await("Pointer locked", 5s)) << "closing the pause menu captures the pointer again";
}

// Typing through the X server's keyboard: the key popup's field takes what
// xdotool types (SDL's text input), the letters that play when nobody types
// included, Backspace edits, and the join asks for the room by what stands there.
TEST_F(PersonAtTheDesk, TypesTheKeyOfAPrivateGameIntoThePopup) {
  std::string address;
  std::unique_ptr<Child> server = startServer(QV_SERVER_BINARY, display, dir / "server.out", address);
  ASSERT_TRUE(server) << "quorvane-server did not start:\n" << readFile(dir / "server.out");
  start({"--server", address});
  ASSERT_TRUE(game.await("connected to master", 30s));
  std::this_thread::sleep_for(500ms);
  layout = std::make_unique<Layout>(dir / "layout", kWidth, kHeight);
  for (const char* widget : {"Linke Spalte/Button Privat", "Sicherheit/Button", "Schluesselfenster/Schluessel"})
    ASSERT_TRUE(pressWidget(display, game, *layout, "MainMenu", widget)) << widget;
  xdo("type --delay 60 wasdqe7");
  xdo("key --delay 60 BackSpace");
  look("key-popup");
  ASSERT_TRUE(pressWidget(display, game, *layout, "MainMenu", "Schluesselfenster/Button Beitreten"));
  EXPECT_TRUE(game.await("Trying to join room: wasdqe\n", 15s)) << game.log();
}

// Practice as the traitor against an idle security, the hands of an AI player
// on the keyboard and mouse: they wait for the person's click into the view,
// then the pitch brings a terminal into focus, holding E downloads, and the
// traitor walks to a transmitter and uploads.
TEST_F(PersonAtTheDesk, PractisesAsTheTraitorWithKeyboardAndMouse) {
  start({"--practice", "traitor", "--opponent", "idle", "--autopilot", "upload"});
  ASSERT_TRUE(game.await("I am traitor", 60s));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(keys->played("mousemove_relative"), 0) << "the hands wait for the pointer to be captured";
  clickIntoTheView();
  ASSERT_TRUE(game.await("Pointer locked", 10s)) << "a click into the view captures the pointer";
  ASSERT_TRUE(game.await("Autopilot sees: hint \"Download data\"", 90s)) << "no terminal came into focus";
  EXPECT_GT(keys->travelY(), 0) << "the view was pitched to the terminal";
  EXPECT_GT(awaitAmount("carried", 0, 30s), 0) << "holding E downloads";
  EXPECT_GT(keys->played("keydown e"), 0);
  look("downloading");
  ASSERT_TRUE(game.await("Autopilot sees: hint \"Upload data\"", 150s)) << "no transmitter came into focus";
  EXPECT_GT(awaitAmount("uploaded", 0, 30s), 0) << "holding E at the transmitter uploads";
  look("uploading");
  EXPECT_EQ(game.log().find("Pointer cannot be locked"), std::string::npos);
}

// The tutorial from the main menu's button to its end, every step done with
// keys and mouse on the X server; the pointer goes free again at the menu.
TEST_F(PersonAtTheDesk, CompletesTheTutorialWithKeyboardAndMouse) {
  start({"--autopilot", "tutorial"});
  ASSERT_TRUE(game.await("Loaded scene MainMenu", 30s));
  layout = std::make_unique<Layout>(dir / "layout", kWidth, kHeight);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(pressWidget(display, game, *layout, "MainMenu", "Linke Spalte/Button Tutorial"));
  ASSERT_TRUE(game.await("Loaded scene Tutorial", 30s));
  ASSERT_TRUE(game.await("instruction \"Download all the data you can get!\"", 30s));
  look("tutorial");
  clickIntoTheView();
  ASSERT_TRUE(game.await("Pointer locked", 10s));
  for (const char* instruction : {"Now upload your collected data.", "Collect and upload more data.",
                                  "Interact with a crew member to adopt his appearance.",
                                  "Interact with the security guard."}) {
    ASSERT_TRUE(game.await(std::string("instruction \"") + instruction + "\"", 150s))
        << "the tutorial stopped before \"" << instruction << "\"";
    look("tutorial-step");
  }
  ASSERT_TRUE(game.await("Loaded scene MainMenu", 60s)) << "the tutorial did not end";
  EXPECT_TRUE(game.await("Pointer released", 5s)) << "the menu has the pointer free";
}

}  // namespace

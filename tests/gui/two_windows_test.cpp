// Two quorvane windows and a quorvane-server on one machine play a public and
// a private match to the end, watch the replay and come back to the main
// menu, worked the way a person works them: the X server's own pointer and
// keys (xdotool) press the menu's buttons, type the private game's key and
// press the replay's back button; in the station each window's autopilot
// holds the controls. The windows run on a private Xvfb, never on a person's
// screen. With QV_PLAY_SHOTS=DIR (and ImageMagick's import) a picture of the
// screen is written at every step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/world.h"
#include "engine/ui/layout.h"
#include "src/game/game_world.h"
#include "tests/gui/display.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 640, kHeight = 360;  // each window; side by side on the screen

bool executable(const char* path) { return access(path, X_OK) == 0; }

// A child process with its output in a file; stopped as a person closes a window.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display, const fs::path& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once it has ended, else -1 (also -1 for a signal).
  int exitCode() {
    if (pid_ <= 0) return exited_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = 0;
    }
    return exited_;
  }
  bool running() { return exitCode() == -1 && pid_ > 0; }
  void stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && running(); ++i) std::this_thread::sleep_for(100ms);
    if (running()) kill(pid_, SIGKILL);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int exited_ = -1;
};

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a command on the display; its first line of output.
std::string onDisplay(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  FILE* out = popen(line.c_str(), "r");
  if (!out) return "";
  char buffer[256] = {};
  std::string first = fgets(buffer, sizeof buffer, out) ? buffer : "";
  pclose(out);
  while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) first.pop_back();
  return first;
}

// Where the widgets of a scene lie in a window of the test's size: the same
// scene data laid out headless, so a press lands where the window draws the widget.
class Layout {
 public:
  explicit Layout(const fs::path& data) {
    GameWorldOptions o;
    o.dataFolder = data.string();
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    world_ = createGameWorld(o);
    world_->input().setScreenSize({float(kWidth), float(kHeight)});
  }
  // The middle of the widget at path ("Seitenwahl/Verraeter/Button": the first
  // name anywhere in the scene, the rest children), in window pixels from the top left.
  std::optional<std::pair<int, int>> point(const std::string& scene, const std::string& path) {
    if (world_->scenes().activeName() != scene) {
      if (!world_->scenes().loadNow(world_->scenes().indexOf(scene))) return std::nullopt;
      world_->frame();
    }
    std::stringstream parts(path);
    std::string name;
    std::getline(parts, name, '/');
    qv::SceneObject* object = world_->findIncludingInactive(name);
    while (object && std::getline(parts, name, '/')) {
      qv::SceneObject* next = nullptr;
      for (qv::SceneObject* child : object->children())
        if (child->name() == name) next = child;
      object = next;
    }
    if (!object) return std::nullopt;
    std::optional<qv::Vec2> c = qv::ui::screenCenterOf(*object);
    if (!c) return std::nullopt;
    return std::make_pair(int(c->x), kHeight - int(c->y));
  }

 private:
  std::unique_ptr<qv::World> world_;
};

// One quorvane window: its process, its X window, its log.
struct GameWindow {
  explicit GameWindow(std::string name) : name(std::move(name)) {}
  std::string name;
  fs::path data;
  std::unique_ptr<Child> process;
  std::string window;  // the X window id
  size_t logRead = 0;  // where the last awaited line ended

  std::string log() const { return readFile(data / "quorvane.log"); }
  // Waits for a line holding text after the last one awaited; false after the time.
  bool await(const std::string& text, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && process->running()) {
      std::string all = log();
      size_t at = all.find(text, logRead);
      if (at != std::string::npos) {
        logRead = at + text.size();
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool loggedSinceLastAwait(const std::string& text) const { return log().find(text, logRead) != std::string::npos; }
};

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
    layout = std::make_unique<Layout>(dir / "layout");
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
  // The window's X id once it shows; "" when the process ended first.
  std::string findWindow(GameWindow& w) {
    for (int i = 0; i < 300 && w.process->running(); ++i) {
      std::string id = onDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(w.process->pid()));
      if (!id.empty()) return id;
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

  void xdo(const std::string& actions) { onDisplay(display, "xdotool " + actions); }
  // Presses a widget with the mouse as a person does: move there, press, let go.
  void press(GameWindow& w, const std::string& scene, const std::string& widget) {
    auto p = layout->point(scene, widget);
    ASSERT_TRUE(p) << "no widget " << widget << " in " << scene;
    xdo("mousemove --window " + w.window + " " + std::to_string(p->first) + " " + std::to_string(p->second) +
               " sleep 0.15 mousedown 1 sleep 0.1 mouseup 1 sleep 0.3");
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
  // A port of its own; one that another program holds makes the server stop at once.
  std::string address;
  for (int attempt = 0; attempt < 5 && address.empty(); ++attempt) {
    int port = 20000 + int((getpid() + attempt * 7919) % 20000);
    server = std::make_unique<Child>(
        std::vector<std::string>{QV_SERVER_BINARY, "--bind", "127.0.0.1", "--port", std::to_string(port)}, display,
        dir / "server.out");
    std::this_thread::sleep_for(500ms);
    if (server->running()) address = "127.0.0.1:" + std::to_string(port);
  }
  ASSERT_FALSE(address.empty()) << "quorvane-server did not start:\n" << readFile(dir / "server.out");
  // The host has played one match before: this session's second is its third.
  open(host, address, "upload", R"({"alreadyShowedPopup": 0, "numberOfGamesPlayed": 1})");
  open(guest, address, "accuse-traitor", "");
  for (GameWindow* w : {&host, &guest}) {
    w->window = findWindow(*w);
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

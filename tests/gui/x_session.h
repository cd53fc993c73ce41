#pragma once
// Quorvane windows on a private X display, worked as a person works them:
// child processes with their output in a file, xdotool for the pointer and
// the keys, the widgets' places from the scene data laid out headless, and
// the game's log to wait on.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qv {
class World;
}

namespace xsession {

namespace fs = std::filesystem;

bool executable(const char* path);
std::string readFile(const fs::path& file);
// Runs a command on the display; its first line of output.
std::string onDisplay(const std::string& display, const std::string& command);

// A child process with its output in a file; stopped as a person closes a window.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& display, const fs::path& output);
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code once it has ended, else -1 (also -1 for a signal).
  int exitCode();
  bool running() { return exitCode() == -1 && pid_ > 0; }
  void stop();

 private:
  pid_t pid_ = 0;
  int exited_ = -1;
};

// A quorvane-server on a port of its own, its output in output; address is
// "127.0.0.1:PORT". Null when it did not start (a port that another program
// holds makes the server stop at once: a few are tried).
std::unique_ptr<Child> startServer(const std::string& serverBinary, const std::string& display, const fs::path& output,
                                   std::string& address);

// A game world with its data in data that writes no log and stores no settings.
std::unique_ptr<qv::World> quietGameWorld(const fs::path& data);

// Where the widgets of a scene lie in a window of a given size: the same
// scene data laid out headless, so a press lands where the window draws the widget.
class Layout {
 public:
  Layout(const fs::path& data, int width, int height);
  ~Layout();
  // The middle of the widget at path ("Seitenwahl/Verraeter/Button": the first
  // name anywhere in the scene, the rest children), in window pixels from the top left.
  std::optional<std::pair<int, int>> point(const std::string& scene, const std::string& path);

 private:
  std::unique_ptr<qv::World> world_;
  int height_;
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
  bool await(const std::string& text, std::chrono::seconds limit);
  bool loggedSinceLastAwait(const std::string& text) const { return log().find(text, logRead) != std::string::npos; }
  // The window's X id once it shows; "" when the process ended first.
  std::string find(const std::string& display);
};

// Presses a widget with the mouse as a person does: move there, press, let
// go. False when the scene has no such widget.
bool pressWidget(const std::string& display, const GameWindow& w, Layout& layout, const std::string& scene,
                 const std::string& widget);

}  // namespace xsession

/*
 * Starts programs on an X display, works their windows through xdotool and follows what they log.
 * A Child carries the process, and asking for its exit code also reaps it, so running, stop, await
 * and find all rest on that one call. Layout loads the scene into a quiet world of its own to work
 * out where a widget lies, and pressWidget sends the pointer to that place in the real window. A
 * GameWindow needs its process before await or find, and its window id before a press.
 */
#include "tests/gui/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/world.h"
#include "engine/ui/layout.h"
#include "src/game/game_world.h"

extern char** environ;

namespace xsession {

using namespace std::chrono_literals;

bool executable(const char* path) { return access(path, X_OK) == 0; }

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

Child::Child(const std::vector<std::string>& argv, const std::string& display, const fs::path& output) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  // The pointers are taken only once env is complete, since a growing vector moves its strings and
  // would leave them dangling.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 1 must already be the file here, so that errors land in it too.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&files);
}

int Child::exitCode() {
  if (pid_ <= 0) return exited_;
  int status = 0;
  // WNOHANG makes this a poll. Once the child is reaped its pid may be given to another process,
  // so pid_ is cleared and the code is kept in exited_.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = 0;
  }
  return exited_;
}

void Child::stop() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  // Up to 5 s (50 waits of 100 ms) are left for a clean end before SIGKILL.
  for (int i = 0; i < 50 && running(); ++i) std::this_thread::sleep_for(100ms);
  if (running()) kill(pid_, SIGKILL);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

std::unique_ptr<qv::World> quietGameWorld(const fs::path& data) {
  GameWorldOptions o;
  o.dataFolder = data.string();
  o.logToConsole = false;
  o.logToFile = false;
  o.persistentSettings = false;
  return createGameWorld(o);
}

Layout::Layout(const fs::path& data, int width, int height) : height_(height) {
  world_ = quietGameWorld(data);
  world_->input().setScreenSize({float(width), float(height)});
}

Layout::~Layout() = default;

std::optional<std::pair<int, int>> Layout::point(const std::string& scene, const std::string& path) {
  if (world_->scenes().activeName() != scene) {
    if (!world_->scenes().loadNow(world_->scenes().indexOf(scene))) return std::nullopt;
    // A newly loaded scene gets one frame before any position is read; the active scene is used
    // again as it stands.
    world_->frame();
  }
  std::stringstream parts(path);
  std::string name;
  std::getline(parts, name, '/');
  qv::SceneObject* object = world_->findIncludingInactive(name);
  while (object && std::getline(parts, name, '/')) {
    qv::SceneObject* next = nullptr;
    // Among children of the same name the last one wins.
    for (qv::SceneObject* child : object->children())
      if (child->name() == name) next = child;
    object = next;
  }
  if (!object) return std::nullopt;
  std::optional<qv::Vec2> c = qv::ui::screenCenterOf(*object);
  if (!c) return std::nullopt;
  // The layout counts y from the bottom and X from the top: at height 360 a y of 100 becomes 260.
  return std::make_pair(int(c->x), height_ - int(c->y));
}

std::unique_ptr<Child> startServer(const std::string& serverBinary, const std::string& display, const fs::path& output,
                                   std::string& address) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Ports run from 20000 to 39999. Process 1234 tries 21234 first and then 29153.
    int port = 20000 + int((getpid() + attempt * 7919) % 20000);
    auto server = std::make_unique<Child>(
        std::vector<std::string>{serverBinary, "--bind", "127.0.0.1", "--port", std::to_string(port)}, display, output);
    // A server that cannot have its port ends within this wait, and the next attempt takes
    // another.
    std::this_thread::sleep_for(500ms);
    if (server->running()) {
      address = "127.0.0.1:" + std::to_string(port);
      return server;
    }
  }
  return nullptr;
}

bool GameWindow::await(const std::string& text, std::chrono::seconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until && process->running()) {
    std::string all = log();
    size_t at = all.find(text, logRead);
    if (at != std::string::npos) {
      // Only a match moves logRead, so texts must be awaited in the order they are logged; one
      // that stands before the last match is not found again.
      logRead = at + text.size();
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string GameWindow::find(const std::string& display) {
  for (int i = 0; i < 300 && process->running(); ++i) {
    std::string id = onDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(process->pid()));
    if (!id.empty()) return id;
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

bool pressWidget(const std::string& display, const GameWindow& w, Layout& layout, const std::string& scene,
                 const std::string& widget) {
  auto p = layout.point(scene, widget);
  if (!p) return false;
  onDisplay(display, "xdotool mousemove --window " + w.window + " " + std::to_string(p->first) + " " +
                         std::to_string(p->second) + " sleep 0.15 mousedown 1 sleep 0.1 mouseup 1 sleep 0.3");
  return true;
}

}  // namespace xsession

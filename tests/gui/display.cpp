/*
 * Gives the gui tests an X display: the one DISPLAY names, or a virtual one from an Xvfb child
 * started here. ensureTestDisplay settles this once per process, remembers success or failure, and
 * sets DISPLAY for this process and its later children. startPrivateDisplay starts another server
 * at each call and leaves DISPLAY alone. Both go through startXvfb, which records its children for
 * the exit handler to stop.
 */
#include "tests/gui/display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

std::vector<pid_t> servers;

void stopServers() {
  for (pid_t pid : servers) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  servers.clear();
}

std::string findXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// Starts an Xvfb and returns its display number once it accepts clients.
std::string startXvfb(int width, int height, std::string& reason) {
  std::string server = findXvfb();
  if (server.empty()) {
    reason = "no Xvfb installed (scripts/deps installs it)";
    return "";
  }
  int fds[2];
  if (pipe(fds) != 0) {
    reason = "no pipe for Xvfb";
    return "";
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execl(server.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    // _exit keeps a child whose execl failed from running the exit handlers it inherited,
    // stopServers among them.
    _exit(127);
  }
  // With this end closed, a child that dies without writing ends the read below instead of
  // blocking it.
  close(fds[1]);
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid > 0) {
    // Registered with the first server only. A child that gave no number is recorded too, so it is
    // still reaped.
    if (servers.empty()) std::atexit(stopServers);
    servers.push_back(pid);
  }
  if (pid < 0 || number.empty()) {
    reason = "Xvfb did not start";
    return "";
  }
  return number;
}

}  // namespace

bool ensureTestDisplay(std::string& reason) {
  static bool ready = false;
  static std::string failure;
  if (ready) return true;
  if (!failure.empty()) {
    reason = failure;
    return false;
  }
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return ready = true;
  std::string number = startXvfb(1280, 720, failure);
  if (number.empty()) {
    reason = failure = "no DISPLAY and " + failure;
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return ready = true;
}

std::string startPrivateDisplay(int width, int height, std::string& reason) {
  std::string number = startXvfb(width, height, reason);
  return number.empty() ? "" : ":" + number;
}

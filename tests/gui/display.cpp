#include "tests/gui/display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

pid_t xvfb = 0;

void stopXvfb() {
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = 0;
  }
}

std::string findXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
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
  std::string server = findXvfb();
  if (server.empty()) {
    reason = failure = "no DISPLAY and no Xvfb installed (scripts/deps installs it)";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    reason = failure = "no pipe for Xvfb";
    return false;
  }
  xvfb = fork();
  if (xvfb == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execl(server.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes the display number it took once it accepts clients.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (xvfb < 0 || number.empty()) {
    stopXvfb();
    reason = failure = "Xvfb did not start";
    return false;
  }
  std::atexit(stopXvfb);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return ready = true;
}

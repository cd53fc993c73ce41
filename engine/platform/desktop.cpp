// The desktop's side of the platform: the locale environment, XDG folders,
// the desktop's address opener, files that are lasting once flushed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/platform/platform.h"
#include "engine/platform/storage.h"

namespace qv {

namespace {

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The program's full path, looked up in PATH for a bare name; "" when absent.
std::string findProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  std::string path = envOrEmpty("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string defaultDataFolder() { return dataFolderFrom(envOrEmpty("XDG_DATA_HOME"), envOrEmpty("HOME")); }

std::string deviceLanguageFromEnvironment() {
  return deviceLanguageFrom(envOrEmpty("LC_ALL"), envOrEmpty("LC_MESSAGES"), envOrEmpty("LANG"));
}

bool launchAddress(const std::string& openProgram, const std::string& url, std::string& why) {
  const std::string program = findProgram(openProgram);
  if (program.empty()) {
    why = "the program " + openProgram + " was not found";
    return false;
  }

  // The grandchild runs the opener, detached, so that nothing waits for the
  // browser and no zombie is left; a close-on-exec pipe reports a failed exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  std::string programArg = program;
  std::string urlArg = url;
  char* argv[] = {programArg.data(), urlArg.data(), nullptr};

  pid_t child = ::fork();
  if (child == 0) {
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      if (grandchild < 0) {
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
      }
      ::_exit(0);
    }
    ::setsid();
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      ::close(devNull);
    }
    ::execv(argv[0], argv);
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  int forkError = child < 0 ? errno : 0;
  ::close(report[1]);
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  int execError = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &execError, sizeof execError);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (forkError != 0 || n == ssize_t(sizeof execError)) {
    why = std::strerror(forkError != 0 ? forkError : execError);
    return false;
  }
  return true;
}

// fsync has made every write lasting already.
void flushStorage() {}

}  // namespace qv

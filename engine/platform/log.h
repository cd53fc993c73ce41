#pragma once
// Logging: information, warning and error lines, each with an optional context
// (the name of the scene object it concerns). One Log per world; lines go to the
// console, to a file in the per-user data folder and to any attached capture.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog { class logger; }

namespace qv {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
  std::string context;  // empty when the line concerns no object
};

// Collects lines for tests and tools.
class LogCapture {
 public:
  void add(LogLine line);
  std::vector<LogLine> lines() const;
  bool contains(std::string_view text) const;  // any line containing text
  int count(std::string_view text) const;       // lines containing text
  void clear();
 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

class Log {
 public:
  // tag names the world on the console ("client1", "server"); filePath may be
  // empty (no file); console may be switched off for tests.
  explicit Log(std::string tag = "", std::string filePath = "", bool console = true);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view text, std::string_view context = {});
  void warning(std::string_view text, std::string_view context = {});
  void error(std::string_view text, std::string_view context = {});
  void write(LogLevel level, std::string_view text, std::string_view context = {});

  void setMinimumLevel(LogLevel level);
  void setConsole(bool on);
  void setFile(const std::string& filePath);  // "" closes the file
  std::shared_ptr<LogCapture> capture();       // attaches (once) and returns the capture sink

 private:
  std::string tag_;
  LogLevel minimum_ = LogLevel::Info;
  bool console_ = true;
  std::shared_ptr<spdlog::logger> file_;
  std::shared_ptr<LogCapture> capture_;
};

}  // namespace qv

#pragma once
// Logging: information, warning and error lines, each with an optional context
// (the name of the scene object it concerns). One Log per world; lines go to the
// console, to a file in the per-user data folder and to any attached capture.
//
// A line reads "[tag] info: text (context)"; without a tag the brackets are left
// out, without a context the parenthesis. The file adds a time stamp in front.
// Every line is one line: a newline or a control byte inside a text is escaped
// ("\x0a"), so nothing logged can forge a line of its own.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog { class logger; }

namespace qv {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// "info", "warning", "error".
const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
  std::string context;  // empty when the line concerns no object
};

// Collects lines for tests and tools. Sees every line, whatever the minimum
// level of the console and the file.
class LogCapture {
 public:
  void add(LogLine line);
  std::vector<LogLine> lines() const;
  bool contains(std::string_view text) const;  // any line containing text
  int count(std::string_view text) const;       // lines containing text
  bool contains(LogLevel level, std::string_view text) const;
  int count(LogLevel level, std::string_view text) const;
  int count(LogLevel level) const;  // all lines of that level
  size_t size() const;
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

  // Lines below the minimum skip the console and the file (not the capture).
  void setMinimumLevel(LogLevel level);
  void setConsole(bool on);
  // "" closes the file. A file that cannot be opened leaves none, with a warning.
  void setFile(const std::string& filePath);
  const std::string& filePath() const { return filePath_; }
  std::shared_ptr<LogCapture> capture();       // attaches (once) and returns the capture sink
  // Attaches a capture made beforehand, so that it sees lines logged while the
  // owner is being built; replaces any capture attached before.
  void attachCapture(std::shared_ptr<LogCapture> capture);

  const std::string& tag() const { return tag_; }
  // The line as the console shows it: control characters and bytes that are
  // not UTF-8 escaped (the capture keeps the text as it came).
  std::string format(LogLevel level, std::string_view text, std::string_view context) const;

 private:
  mutable std::mutex mutex_;  // guards the outputs below; lines may come from any thread
  std::string tag_;
  std::string filePath_;
  LogLevel minimum_ = LogLevel::Info;
  bool consoleOn_ = true;
  std::shared_ptr<spdlog::logger> console_;
  std::shared_ptr<spdlog::logger> file_;
  std::shared_ptr<LogCapture> capture_;
};

}  // namespace qv

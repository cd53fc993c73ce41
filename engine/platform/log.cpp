/*
 * Turns a level, a text and a context into one escaped line for a console logger and a rotating
 * file logger, and hands the raw parts to an in-memory capture. The three level shortcuts all end
 * in write(), which picks up shared pointers to the outputs under the mutex and formats and logs
 * after releasing it. An output replaced meanwhile by another thread thus stays alive until the
 * line is through. The capture locks itself with a mutex of its own.
 */
#include "engine/platform/log.h"

#include "engine/platform/log_text.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace qv {

namespace {
constexpr size_t kLogFileBytes = 4 * 1024 * 1024;  // then rotated, keeping two old files
constexpr size_t kLogFileBackups = 2;

spdlog::level::level_enum toSpdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  // Reached only by a value cast from outside the enumerators; it counts as info, as in
  // logLevelName().
  return spdlog::level::info;
}
}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

// ---- LogCapture ----

void LogCapture::add(LogLine line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

// A copy made under the lock, so a caller can walk it while other threads go on adding.
std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Takes no lock itself: count() does, and std::mutex must not be locked twice by one thread.
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds one. An empty text matches
// every line.
int LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

bool LogCapture::contains(LogLevel level, std::string_view text) const { return count(level, text) > 0; }

int LogCapture::count(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(text) != std::string::npos) ++n;
  return n;
}

int LogCapture::count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.level == level) ++n;
  return n;
}

size_t LogCapture::size() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// ---- Log ----

// Loggers are made directly, not through spdlog's registry, so that every world
// owns its own and nothing is shared between worlds.
Log::Log(std::string tag, std::string filePath, bool console) : tag_(std::move(tag)), consoleOn_(console) {
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  console_ = std::make_shared<spdlog::logger>("console", std::move(sink));
  console_->set_pattern("%^%v%$");
  // The logger lets everything through, because minimum_ is applied in write().
  console_->set_level(spdlog::level::trace);
  // Comes last: a file that cannot be opened is reported through write(), which needs console_ in
  // place.
  if (!filePath.empty()) setFile(filePath);
}

Log::~Log() {
  std::lock_guard lock(mutex_);
  if (file_) file_->flush();
}

// With the tag "server", a warning "late" and the context "door" give "[server] warning: late
// (door)".
std::string Log::format(LogLevel level, std::string_view text, std::string_view context) const {
  std::string line;
  // The 16 covers the longest level name (7) and the fixed punctuation (8).
  line.reserve(text.size() + context.size() + tag_.size() + 16);
  if (!tag_.empty()) {
    line += '[';
    line += tag_;
    line += "] ";
  }
  line += logLevelName(level);
  line += ": ";
  line += text;
  if (!context.empty()) {
    line += " (";
    line += context;
    line += ')';
  }
  // A text or context that came from outside cannot end the line or drive the terminal.
  return printable(line);
}

void Log::info(std::string_view text, std::string_view context) { write(LogLevel::Info, text, context); }
void Log::warning(std::string_view text, std::string_view context) { write(LogLevel::Warning, text, context); }
void Log::error(std::string_view text, std::string_view context) { write(LogLevel::Error, text, context); }

void Log::write(LogLevel level, std::string_view text, std::string_view context) {
  std::shared_ptr<spdlog::logger> console, file;
  std::shared_ptr<LogCapture> capture;
  {
    std::lock_guard lock(mutex_);
    // Compares the enumerators by number, so their order matters: with the minimum at Warning,
    // Info fails as 0 >= 1 and both pointers stay null.
    if (level >= minimum_) {
      if (consoleOn_) console = console_;
      file = file_;
    }
    capture = capture_;
  }
  if (console || file) {
    const std::string line = format(level, text, context);
    // spdlog formats its argument; passing the line as an argument keeps braces
    // in the text from being read as a format.
    if (console) console->log(toSpdlog(level), "{}", line);
    if (file) file->log(toSpdlog(level), "{}", line);
  }
  // Receives text and context unescaped and without the tag, so tests compare against what the
  // caller passed.
  if (capture) capture->add(LogLine{level, std::string(text), std::string(context)});
}

void Log::setMinimumLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  minimum_ = level;
}

void Log::setConsole(bool on) {
  std::lock_guard lock(mutex_);
  consoleOn_ = on;
}

// Opens the new file before taking the lock, so other threads can go on logging meanwhile. The
// warning has to wait until the lock is released, since write() takes the same mutex and would
// deadlock.
void Log::setFile(const std::string& filePath) {
  std::shared_ptr<spdlog::logger> opened;
  std::string failure;
  if (!filePath.empty()) {
    // spdlog reports a file it cannot open by throwing; the reason is kept for the warning below.
    try {
      auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(filePath, kLogFileBytes, kLogFileBackups);
      opened = std::make_shared<spdlog::logger>("file", std::move(sink));
      opened->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
      opened->set_level(spdlog::level::trace);
      // Every line reaches the disk at once, so a crash keeps the lines before it.
      opened->flush_on(spdlog::level::trace);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (file_) file_->flush();
    file_ = opened;
    filePath_ = opened ? filePath : std::string();
  }
  if (!failure.empty()) warning("Could not open the log file " + filePath + ": " + failure);
}

std::shared_ptr<LogCapture> Log::capture() {
  std::lock_guard lock(mutex_);
  if (!capture_) capture_ = std::make_shared<LogCapture>();
  return capture_;
}

// A null pointer detaches the capture; the next capture() call then makes a fresh one.
void Log::attachCapture(std::shared_ptr<LogCapture> capture) {
  std::lock_guard lock(mutex_);
  capture_ = std::move(capture);
}

}  // namespace qv

#include "src/game/rules_file.h"

#include <fstream>
#include <sstream>

#include "engine/platform/json_read.h"
#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "src/core/gameplay_settings.h"

namespace {

// Values a match cannot be played with, or "" when there is none.
std::string unplayable(const GameplaySettings& r) {
  if (std::string why = r.Unplayable(); !why.empty()) return why;
  // Our own files name steps below the goal; a step past it is never reported.
  if (r.uploadWarnings)
    for (float f : *r.uploadWarnings)
      if (!(f > 0 && f <= 1)) return "\"uploadWarnings\" must be fractions above 0 and at most 1";
  return "";
}

}  // namespace

std::shared_ptr<GameplaySettings> readRulesFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the rules file " + path;
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  nlohmann::json doc = qv::parseJson(text.str(), &why);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the rules file " + path + " is not a JSON object" + (why.empty() ? "" : " (" + why + ")");
    return nullptr;
  }
  // Every field starts from its construction value; the file's fields replace them.
  nlohmann::json merged = GameplaySettings().ToJson();
  for (auto& [key, value] : doc.items()) {
    if (!merged.contains(key) && key != "roomName") {
      error = "the rules file " + path + " has an unknown field " + qv::quoted(key);
      return nullptr;
    }
    merged[key] = value;
  }
  qv::Log quiet("rules", "", false);
  auto capture = quiet.capture();
  auto rules = GameplaySettings::FromJson(merged, quiet, path);
  if (capture->count(qv::LogLevel::Error) > 0 || !rules) {
    auto lines = capture->lines();
    error = lines.empty() ? "the rules file " + path + " could not be read" : lines.front().text;
    return nullptr;
  }
  if (std::string why = unplayable(*rules); !why.empty()) {
    error = "the rules file " + path + ": " + why;
    return nullptr;
  }
  return rules;
}

// Feeds arbitrary text to the readers of JSON from outside: the bounded parser,
// then what walks the document it built (rules records, replays, language
// files). A document that is read must copy, compare and dump, each of which
// recurses once per level of nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/platform/json_read.h"
#include "engine/platform/log.h"
#include "src/core/gameplay_settings.h"
#include "src/localization/stringtable.h"
#include "src/replay/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::Log quiet("fuzz", "", false);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  nlohmann::json doc = qv::parseJson(text, &error);
  if (doc.is_discarded()) {
    if (error.empty()) std::abort();  // a refusal always says why
  } else {
    nlohmann::json copy = doc;
    if (copy != doc) std::abort();
    (void)doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GameplaySettings::FromJson(doc, quiet, "fuzz")->Unplayable();
    std::string why;
    std::optional<ReplayFile> replay = replayFromJson(doc, why);
    if (!replay && why.empty()) std::abort();
    if (replay && (!replay->rules || !replay->rules->Unplayable().empty())) std::abort();  // read back only if playable
  }
  Stringtable table;
  (void)Stringtable::FromFileText(text, table);
  return 0;
}

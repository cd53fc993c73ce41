#include "engine/platform/json_read.h"

namespace qv {

namespace {
struct TooDeep {};
}  // namespace

nlohmann::json parseJson(std::string_view text, std::string* error, int maxDepth) {
  using Json = nlohmann::json;
  // The parser itself keeps its nesting on the heap; the callback sees each
  // array and object as it opens, at its depth, and stops the parse there.
  auto bound = [maxDepth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maxDepth)
      throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), bound);
  } catch (const TooDeep&) {
    if (error) *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
  } catch (const Json::exception& e) {
    if (error) *error = std::string("not valid JSON: ") + e.what();
  }
  return Json(Json::value_t::discarded);
}

}  // namespace qv

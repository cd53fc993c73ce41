/*
 * Checks parseJson on two kinds of refused input: documents nested deeper than a bound, and text
 * that is not JSON. In both cases the failure shows as a discarded value, with the reason written
 * to the optional error string.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/json_read.h"

namespace qv {
namespace {

// The depth of inner comes on top of depth: nested(3) gives "[[[]]]".
std::string nested(int depth, char open = '[', char close = ']', const std::string& inner = "") {
  return std::string(size_t(depth), open) + inner + std::string(size_t(depth), close);
}

TEST(JsonRead, NestingIsBoundedBeforeTheDocumentIsBuilt) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  // An object level is "{"a": ... }".
  std::string objects;
  // One level beyond the bound; the closing braces must match this count, or the text would be
  // malformed as well as too deep.
  for (int i = 0; i < kMaxJsonDepth + 1; ++i) objects += "{\"a\":";
  objects += "1" + std::string(size_t(kMaxJsonDepth + 1), '}');
  const Case cases[] = {
      {"at the bound", nested(kMaxJsonDepth), true},
      {"one beyond", nested(kMaxJsonDepth + 1), false},
      {"objects beyond", objects, false},
      {"deep inside a member", "{\"rules\": " + nested(100000) + "}", false},
      {"a 200 KB file nested 100,000 deep", nested(100000), false},
      {"unclosed 100,000 deep", std::string(100000, '['), false},
      {"scalars do not count", "[[[\"text\", 1, true, null]]]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    nlohmann::json doc = parseJson(c.text, &error);
    EXPECT_EQ(!doc.is_discarded(), c.read) << error;
    // The unclosed case is malformed too, yet the depth message is expected, so the bound must be
    // hit before the missing brackets are noticed.
    if (!c.read) {
      EXPECT_EQ(error, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
  }
  // A smaller bound for a reader that wants one.
  EXPECT_TRUE(parseJson(nested(3), nullptr, 2).is_discarded());
  // The bound itself is allowed: with 2, "[[]]" is read.
  EXPECT_FALSE(parseJson(nested(2), nullptr, 2).is_discarded());
}

TEST(JsonRead, TextThatIsNotJsonSaysWhere) {
  for (const char* text : {"", "{\"a\": ", "[1, 2", "nope", "{\"a\": 1} trailing"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_TRUE(parseJson(text, &error).is_discarded());
    EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << error;
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
  }
  nlohmann::json doc = parseJson(R"({"presetName": "PresetQuick", "uploadWarnings": [0.4, 0.8]})");
  EXPECT_EQ(doc["uploadWarnings"][1], 0.8);
}

}  // namespace
}  // namespace qv

#include "src/localization/set_stringtable_text.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "src/localization/stringtable.h"

// Written out instead of std::regex: the matches are those of a greedy
// "{(.+)\.(.+)}" without line breaks, found in linear time and without the
// recursion of the library's matcher, which long scene texts could overflow.
std::vector<PlaceholderPattern::Match> PlaceholderPattern::FindAll(std::string_view text) const {
  std::vector<Match> matches;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);

    size_t from = 0;
    while (from < line.size()) {
      const size_t open = line.find('{', from);
      if (open == std::string_view::npos) break;
      // Greedy names: the close is the line's last brace, the point the last
      // one that leaves both names at least one character. When this brace
      // cannot open a match, no later one on the line can (same close, less room).
      const size_t close = line.rfind('}');
      if (close == std::string_view::npos || close < open + 4) break;
      const size_t point = line.rfind('.', close - 2);
      if (point == std::string_view::npos || point < open + 2) break;
      Match m;
      m.position = lineStart + open;
      m.whole = std::string(line.substr(open, close - open + 1));
      m.group = std::string(line.substr(open + 1, point - open - 1));
      m.entry = std::string(line.substr(point + 1, close - point - 1));
      matches.push_back(std::move(m));
      from = close + 1;
    }
    if (lineEnd == text.size()) break;
    lineStart = lineEnd + 1;
  }
  return matches;
}

std::string SetStringtableText::ReplacedText(const std::string& toReplace) {
  std::string result = toReplace;
  for (const auto& match : re.FindAll(toReplace)) {
    const std::string replacement = Stringtable::GetByName(world(), match.group, match.entry, object().name());
    size_t at = 0;
    while ((at = result.find(match.whole, at)) != std::string::npos) {
      result.replace(at, match.whole.size(), replacement);
      at += replacement.size();
    }
  }
  return result;
}

void SetStringtableText::start() {
  auto* widget = object().getComponent<qv::ui::Text>();
  if (!widget) {
    world().log().error("SetStringtableText needs a text widget on the same object", object().name());
    return;
  }
  template_ = widget->text;
  widget->text = written_ = ReplacedText(template_);
  if (re.FindAll(template_).empty()) return;
  qv::Ref<qv::ui::Text> shown = widget;
  Stringtable::OnLanguageChanged(*this, [this, shown] {
    // A text that code has since rewritten is that code's to follow.
    qv::ui::Text* w = shown.get();
    if (w && w->text == written_) w->text = written_ = ReplacedText(template_);
  });
}

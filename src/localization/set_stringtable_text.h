#pragma once
// Replaces the placeholders "{Group.Entry}" in the text widget on the same scene
// object by the texts of the current table when the object starts, and again
// at each change of language while the widget still shows what it put there.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

// The placeholder pattern: an opening brace, a group name, a point, an entry
// name and a closing brace, all on one line. Both names are greedy: the group
// name runs to the last point before the last closing brace of the line, so
// two placeholders on one line form one match.
class PlaceholderPattern {
 public:
  struct Match {
    size_t position = 0;  // of the opening brace
    std::string whole;    // braces included
    std::string group;
    std::string entry;
  };
  // Every non-overlapping match, from left to right.
  std::vector<Match> FindAll(std::string_view text) const;
};

class SetStringtableText : public qv::Component {
 public:
  // Looks every match up with GetByName and replaces each occurrence of the
  // match's whole text; a text without placeholders comes back unchanged.
  std::string ReplacedText(const std::string& toReplace);

  void start() override;

  PlaceholderPattern re;

 private:
  std::string template_;  // the widget's text with its placeholders
  std::string written_;   // what this component put on the widget last
};

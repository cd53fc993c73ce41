#pragma once
// What the layers below the tutorial need of it, which sits above them: whether
// the tutorial runs (the class-wide flag of its manager), what to do when its
// upload goal is reached, and the note that the player has adopted a crew
// member's looks. The tutorial's manager fills it in and reads the note.
#include <functional>

struct TutorialLink {
  bool istTutorial = false;
  std::function<void()> UploadedAllData;
  // Set by the hair-and-skin copy while the tutorial runs.
  bool spielerHatGewechselt = false;
};

#pragma once
// What the match state needs of the tutorial, which sits above it: whether the
// tutorial runs (the class-wide flag of its manager) and what to do when its
// upload goal is reached. The tutorial's manager fills it in.
#include <functional>

struct TutorialLink {
  bool istTutorial = false;
  std::function<void()> UploadedAllData;
};

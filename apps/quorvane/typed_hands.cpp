#include "apps/quorvane/typed_hands.h"

#include <cmath>

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/tutorial_plan.h"

namespace {

// A line's commands reach the game a frame or two later; passing on only
// part of each frame's turn keeps the view from swinging past its target.
constexpr float kLookShare = 0.4f;
// Half a push on a movement axis holds its key.
constexpr float kKeyThreshold = 0.3f;

std::string amount(const std::optional<ShownAmount>& a) {
  return a ? std::to_string(a->value) + "/" + std::to_string(a->total) : "-";
}

}  // namespace

TypedHands::TypedHands(qv::World& world, const std::string& file, float lookPerPixel)
    : world_(world), out_(std::fopen(file.c_str(), "a")), lookPerPixel_(lookPerPixel) {
  if (!out_) world_.log().error("The autopilot's keys cannot be written to " + file);
}

TypedHands::~TypedHands() {
  if (!out_) return;
  std::string line;
  releaseAll(line);
  if (!line.empty()) std::fprintf(out_, "%s\n", line.c_str());
  std::fclose(out_);
}

void TypedHands::press(std::string& line, const char* key, bool down) {
  bool held = held_.count(key) != 0;
  if (down == held) return;
  bool mouse = std::string(key) == "1";
  line += std::string(mouse ? (down ? "mousedown " : "mouseup ") : (down ? "keydown " : "keyup ")) + key + " ";
  if (down) held_.insert(key);
  else held_.erase(key);
}

void TypedHands::releaseAll(std::string& line) {
  for (std::string key : std::set<std::string>(held_)) press(line, key.c_str(), false);
}

void TypedHands::reportSeen(Autopilot& pilot) {
  const ClientView& view = pilot.view();
  // The hint's first line names what the device in focus offers; its figures
  // and the amounts change every frame of a hold, so they are told once a second.
  std::string hint = view.hint();
  hint = hint.substr(0, hint.find('\n'));
  if (!hint.empty()) lastHint_ = hint;
  std::string what = "hint \"" + lastHint_ + "\", instruction \"" + shownTutorialInstruction(view) + "\"";
  std::string amounts = "carried " + amount(view.carried()) + ", uploaded " + amount(view.uploaded());
  sinceSeen_ += world_.time().unscaledDeltaTime;
  if (what == seen_ && (amounts == amounts_ || sinceSeen_ < 1)) return;
  seen_ = what;
  amounts_ = amounts;
  sinceSeen_ = 0;
  world_.log().info("Autopilot sees: " + what + ", " + amounts);
}

void TypedHands::afterFrame(Autopilot* pilot) {
  if (!out_) return;
  std::string line;
  qv::Input& input = world_.input();
  if (!pilot) {
    releaseAll(line);
  } else {
    reportSeen(*pilot);
    qv::InputFrame decided;  // the pilot's own poll, kept off the world's input
    pilot->poll(decided);
    const PilotControls& c = pilot->controls();
    if (!input.pointerLocked()) {
      // A free pointer is the person's to capture (or to use on a menu); the hands wait.
      releaseAll(line);
      restX_ = restY_ = 0;
    } else {
      press(line, "w", c.vertical > kKeyThreshold);
      press(line, "s", c.vertical < -kKeyThreshold);
      press(line, "d", c.horizontal > kKeyThreshold);
      press(line, "a", c.horizontal < -kKeyThreshold);
      press(line, "shift", c.run);
      press(line, "q", c.shoulderCheck);
      press(line, "e", c.holdInteract);
      // A press at a figure is a click: the captured mouse's button interacts.
      if (c.pressInteract && !held_.count("1")) line += "click 1 ";
      // Screen y runs down: looking up is motion up the screen.
      restX_ += c.mouseX * kLookShare / lookPerPixel_;
      restY_ -= c.mouseY * kLookShare / lookPerPixel_;
      int dx = int(std::lround(restX_)), dy = int(std::lround(restY_));
      restX_ -= float(dx);
      restY_ -= float(dy);
      if (dx != 0 || dy != 0) line += "mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy) + " ";
    }
  }
  if (line.empty()) return;
  line.pop_back();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

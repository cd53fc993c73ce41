/*
 * Merges the polled sources into one frame of input and keeps the frame before it, so that button
 * edges come from comparing the two. Input::update has to run once per frame: a second run would
 * make a newly pressed button look already held and lose its down edge.
 */
#include "engine/core/input.h"

#include <algorithm>

namespace qv {

void ScriptedInput::poll(InputFrame& frame) {
  for (auto& [name, v] : axes_) frame.axes[name] += v;
  for (auto& b : held_) frame.buttons.insert(b);
  for (auto& b : taps_) frame.buttons.insert(b);
  // A tap reaches one poll only, so buttonUp reports it in the next frame unless something still
  // holds the button.
  taps_.clear();
  for (auto& t : touches_) frame.touches.push_back(t);
  if (hasPointer_) {
    frame.hasPointer = true;
    frame.pointer = pointer_;
  }
  // Scripted touches stand for a touch screen unless told otherwise.
  if (used_ != InputDevice::None) frame.device = used_;
  else if (!touches_.empty()) frame.device = InputDevice::Touch;
  used_ = InputDevice::None;
}

void Input::addSource(std::shared_ptr<InputSource> source) { sources_.push_back(std::move(source)); }

void Input::removeSource(const InputSource* source) {
  std::erase_if(sources_, [&](auto& s) { return s.get() == source; });
}

void Input::update() {
  previous_ = std::move(current_);
  current_ = {};
  // The last position stands when no source reports a pointer, while hasPointer starts again at
  // false.
  current_.pointer = previous_.pointer;
  for (auto& s : sources_) s->poll(current_);
  if (current_.device != InputDevice::None) deviceInUse_ = current_.device;
  // Movement axes stay in [-1, 1] however many sources push them.
  for (const char* name : {"Horizontal", "Vertical"}) {
    // Two sources pushing 0.8 each sum to 1.6 and read as 1; other axes keep their full sum.
    auto it = current_.axes.find(name);
    if (it != current_.axes.end()) it->second = std::clamp(it->second, -1.f, 1.f);
  }
}

void Input::offerPointerCapture(bool offered) {
  captureOffered_ = offered;
  if (!offered) pointerLocked_ = false;
}

float Input::axis(const std::string& name) const {
  auto it = current_.axes.find(name);
  return it == current_.axes.end() ? 0.f : it->second;
}

bool Input::button(const std::string& name) const { return current_.buttons.count(name) != 0; }

bool Input::buttonDown(const std::string& name) const {
  return current_.buttons.count(name) != 0 && previous_.buttons.count(name) == 0;
}

bool Input::buttonUp(const std::string& name) const {
  return current_.buttons.count(name) == 0 && previous_.buttons.count(name) != 0;
}

}  // namespace qv

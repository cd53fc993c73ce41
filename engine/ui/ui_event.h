#pragma once
// What a widget does when it is used: calls that the scene names (a target
// object and an operation by name, see engine/core/message.h) and listeners
// that code adds at run time. UI is scene data, so a menu's buttons are wired
// in its scene file:
//
//   "onClick": [{"target": "MainMenuCanvasOverlay", "operation": "Tutorial"}]
//
// A call without "argument" passes the widget's value where the operation can
// take it (a slider's value, a toggle's state as 0 or 1); "argument" gives a
// fixed number or vector instead, and null passes nothing.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/message.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"

namespace qv::ui {

struct PersistentCall {
  Ref<SceneObject> target;
  std::string operation;
  bool fixedArgument = false;
  MessageArg argument;
};

// Reads a scene's list of calls in place (its references resolve when the load ends).
bool readPersistentCalls(const Json& j, std::vector<PersistentCall>& calls, LoadContext& ctx);

template <class T>
class UiEvent {
 public:
  using Listener = std::function<void(const T&)>;

  std::vector<PersistentCall> calls;

  int addListener(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
  }
  void removeListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; }),
                     listeners_.end());
  }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void invoke(const T& value) const {
    for (const PersistentCall& call : calls) {
      SceneObject* target = call.target.get();
      if (target) target->sendMessage(call.operation, call.fixedArgument ? call.argument : asArgument(value));
    }
    // A listener may add or remove listeners; the ones present now are called.
    auto current = listeners_;
    for (const auto& l : current) l.second(value);
  }

 private:
  static MessageArg asArgument(const T& value) {
    if constexpr (std::is_same_v<T, float>) return value;
    else if constexpr (std::is_same_v<T, bool>) return value ? 1.0f : 0.0f;
    else return std::monostate{};
  }
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace qv::ui

/*
 * Reads the calls a scene lists for a widget event. The shape of the whole list is checked before
 * the old calls are dropped, so a malformed list returns false and changes nothing. A bad target
 * or argument in one entry is reported to the load context, and the entry stays.
 */
#include "engine/ui/ui_event.h"

namespace qv::ui {

namespace {
// Null still counts as a fixed argument, one that holds nothing. [0, 1, 0] becomes a Vec3 and [0,
// 1] a Vec2. On failure fixedArgument stays set, so the caller must clear it.
bool readArgument(const Json& j, PersistentCall& call, LoadContext& ctx) {
  call.fixedArgument = true;
  if (j.is_null()) {
    call.argument = std::monostate{};
    return true;
  }
  if (j.is_number()) {
    call.argument = j.get<float>();
    return true;
  }
  Vec3 v3;
  if (j.is_array() && j.size() == 3 && FieldCodec<Vec3>::read(j, v3, ctx)) {
    call.argument = v3;
    return true;
  }
  Vec2 v2;
  if (j.is_array() && j.size() == 2 && FieldCodec<Vec2>::read(j, v2, ctx)) {
    call.argument = v2;
    return true;
  }
  return false;
}
}  // namespace

bool readPersistentCalls(const Json& j, std::vector<PersistentCall>& calls, LoadContext& ctx) {
  if (!j.is_array()) return false;
  for (const Json& entry : j)
    if (!entry.is_object() || !entry.contains("operation") || !entry["operation"].is_string()) return false;
  // In place: the targets' references resolve into these elements when the load ends.
  calls.clear();
  calls.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& entry = j[i];
    PersistentCall& call = calls[i];
    call.operation = entry["operation"].get<std::string>();
    if (entry.contains("target") && !FieldCodec<Ref<SceneObject>>::read(entry["target"], call.target, ctx)) {
      ctx.error("the call of \"" + call.operation + "\" has a target that is not a path");
    }
    if (entry.contains("argument") && !readArgument(entry["argument"], call, ctx)) {
      ctx.error("the call of \"" + call.operation + "\" has an argument that is not a number or vector");
      call.fixedArgument = false;
    }
  }
  return true;
}

}  // namespace qv::ui

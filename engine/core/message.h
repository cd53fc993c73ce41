#pragma once
// Messages by name: a component offers named operations taking no argument or
// one float, 2D or 3D vector; a call by a name that nobody offers is ignored.
#include <functional>
#include <string>
#include <variant>

#include "engine/math/types.h"

namespace qv {

using MessageArg = std::variant<std::monostate, float, Vec2, Vec3>;
using MessageHandler = std::function<void(const MessageArg&)>;

}  // namespace qv

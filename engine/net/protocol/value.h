#pragma once
// Typed values as they travel between the clients and the service: the
// arguments of remote calls, state streams and room properties.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::net {

using FloatArray = std::vector<float>;

// The order of the alternatives is the wire tag minus one (see ValueType).
using Value = std::variant<bool, int32_t, float, double, std::string, FloatArray>;

enum class ValueType : uint8_t { Bool = 1, Int = 2, Float = 3, Double = 4, String = 5, FloatArray = 6 };

inline ValueType typeOf(const Value& value) { return ValueType(value.index() + 1); }
std::string_view valueTypeName(ValueType type);

// Custom properties of a room, ordered by key so every encoding is the same.
using Properties = std::map<std::string, Value, std::less<>>;

// The value under key when it holds a T; nullptr when absent or of another type.
template <class T>
const T* property(const Properties& properties, std::string_view key) {
  auto it = properties.find(key);
  if (it == properties.end()) return nullptr;
  return std::get_if<T>(&it->second);
}

// A readable rendering for logs and test failures.
std::string describe(const Value& value);

}  // namespace qv::net

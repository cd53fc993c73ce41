/*
 * Renders protocol values and their type tags as text. Scalars and array elements share one number
 * formatter, reached through a visitor with an overload per alternative of the variant.
 */
#include "engine/net/protocol/value.h"

#include <cstdio>

namespace qv::net {

std::string_view valueTypeName(ValueType type) {
  switch (type) {
    case ValueType::Bool: return "bool";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Double: return "double";
    case ValueType::String: return "string";
    case ValueType::FloatArray: return "float[]";
  }
  // Reached by a tag outside the enumeration, which a cast from a raw byte can produce.
  return "?";
}

namespace {
std::string number(double v) {
  char buffer[32];
  // Six significant digits: 0.1f widened to double still prints as 0.1, while 1234567 becomes
  // 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
}  // namespace

std::string describe(const Value& value) {
  struct Visitor {
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    // The suffix tells a float from a double of equal value; array elements go without it.
    std::string operator()(float v) const { return number(v) + "f"; }
    std::string operator()(double v) const { return number(v); }
    std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
    std::string operator()(const FloatArray& v) const {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + number(v[i]);
      return out + "]";
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace qv::net

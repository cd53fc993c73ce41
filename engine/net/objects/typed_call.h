#pragma once
// A remote call with a fixed C++ signature: one constant names the method,
// its delivery and the types of its values, and both the sending and the
// handling side go through it, so the two can never disagree.
//
//   inline constexpr RemoteCallKind<bool, std::string> RpcEndGame{"RpcEndGame", Delivery::All};
//   RpcEndGame.send(view, true, reason);
//   RpcEndGame.handle(view, this, [](bool won, const std::string& reason, int32_t sender) { ... });
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/objects/network_view.h"

namespace qv {

template <class T>
constexpr ValueType valueTypeOf() {
  if constexpr (std::is_same_v<T, bool>) return ValueType::Bool;
  else if constexpr (std::is_same_v<T, int32_t>) return ValueType::Int;
  else if constexpr (std::is_same_v<T, float>) return ValueType::Float;
  else if constexpr (std::is_same_v<T, double>) return ValueType::Double;
  else if constexpr (std::is_same_v<T, std::string>) return ValueType::String;
  else if constexpr (std::is_same_v<T, net::FloatArray>) return ValueType::FloatArray;
  else static_assert(sizeof(T) == 0, "not a type that travels on the wire");
}

template <class... Args>
struct RemoteCallKind {
  const char* name;
  Delivery delivery;

  std::vector<ValueType> types() const { return {valueTypeOf<Args>()...}; }

  bool send(NetworkView& carrier, Args... args) const {
    return carrier.rpc(name, delivery, std::vector<Value>{Value(std::move(args))...});
  }

  using Handler = std::function<void(const Args&..., int32_t sender)>;
  void handle(NetworkView& carrier, Component* owner, Handler handler) const {
    carrier.onRemoteCall(
        name, types(),
        [handler = std::move(handler)](const NetworkArgs& a) {
          invoke(handler, a, std::index_sequence_for<Args...>{});
        },
        owner);
  }

 private:
  template <size_t... I>
  static void invoke(const Handler& handler, const NetworkArgs& a, std::index_sequence<I...>) {
    handler(std::get<Args>(a.at(I))..., a.sender());
  }
};

}  // namespace qv

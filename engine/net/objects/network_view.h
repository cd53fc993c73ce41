#pragma once
// A networked object's identity and its doors to the network: remote calls
// dispatched by method name to the components that registered a handler, and
// state streams written by the object's owner and read by the other clients.
//
// Identities are the same on every client of a room: scene objects get 1..999
// in the order their scene created them, objects made by networked creation
// get the creator's actor × 1000 + n.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/net/protocol/messages.h"
#include "engine/net/protocol/value.h"

namespace qv {

class NetworkSession;

using net::Delivery;
using net::Value;
using net::ValueType;

// Values of a received call or state whose types were checked against the
// handler's declaration, so the typed getters cannot fail.
class NetworkArgs {
 public:
  NetworkArgs(const std::vector<Value>& values, int32_t sender, size_t offset = 0)
      : values_(values), sender_(sender), offset_(offset) {}
  size_t size() const { return values_.size() - offset_; }
  const Value& at(size_t i) const { return values_[offset_ + i]; }
  bool getBool(size_t i) const { return std::get<bool>(at(i)); }
  int32_t getInt(size_t i) const { return std::get<int32_t>(at(i)); }
  float getFloat(size_t i) const { return std::get<float>(at(i)); }
  double getDouble(size_t i) const { return std::get<double>(at(i)); }
  const std::string& getString(size_t i) const { return std::get<std::string>(at(i)); }
  const net::FloatArray& getFloats(size_t i) const { return std::get<net::FloatArray>(at(i)); }
  // The actor that sent it; 0 for a call run locally outside a room.
  int32_t sender() const { return sender_; }

 private:
  const std::vector<Value>& values_;
  int32_t sender_;
  size_t offset_;
};

// "" when values match types in count and kind, else what is wrong.
std::string checkValueTypes(const std::vector<Value>& values, size_t offset, const std::vector<ValueType>& types);

class NetworkView final : public Component {
 public:
  // Scene data: only the master client may send state and remote calls for
  // this scene object; the service enforces it once the master has marked it.
  bool masterOnly = false;

  using CallHandler = std::function<void(const NetworkArgs&)>;
  using StateWriter = std::function<void(std::vector<Value>&)>;
  using StateReader = std::function<void(const NetworkArgs&)>;

  // ---- identity ----
  int32_t viewId() const { return viewId_; }
  // The creating actor; for scene objects the master client (0 outside a room).
  int32_t ownerActor() const;
  // This client owns the object: it created it, or (scene objects) it is the
  // master client, or there is no room and everything is local.
  bool isMine() const;
  bool isSceneView() const { return viewId_ > 0 && viewId_ < net::kObjectsPerActor; }
  bool networked() const { return viewId_ > 0 && !offline_; }

  // ---- remote calls ----
  // Handles calls of method on this object; values of a call must match types
  // in count and kind, else the call is refused with an error line. With an
  // owner, the handler goes with that component.
  void onRemoteCall(const std::string& method, std::vector<ValueType> types, CallHandler handler,
                    Component* owner = nullptr);
  // Delivery::All sends, then runs the handlers here at once (so a call that a
  // handler sends in turn follows it on the wire); Others only sends.
  // Outside a room nothing is sent. False when refused (see the log).
  bool rpc(const std::string& method, Delivery delivery, std::vector<Value> args);

  // ---- state streams ----
  // The object's main stream, written at the session's send rate by the owner.
  void onWriteState(StateWriter writer, Component* owner = nullptr);
  void onReadState(std::vector<ValueType> types, StateReader reader, Component* owner = nullptr);

  // A further stream with its own tag (0 is the main one), rate and channel.
  struct Stream {
    int32_t tag = 0;
    double rate = 0;  // per second; 0: the session's send rate
    bool reliable = true;
    std::vector<ValueType> types;
    StateWriter writer;
    StateReader reader;
    Ref<Component> owner;
    bool hasOwner = false;
    double lastSent = -1e9;
    uint64_t refused = 0;  // received updates of the wrong shape
  };
  void addStream(Stream stream);

  void onFieldsLoaded() override;
  void onDestroy() override;

 private:
  friend class NetworkSession;
  struct Handler {
    std::vector<ValueType> types;
    CallHandler handler;
    Ref<Component> owner;
    bool hasOwner = false;
    bool alive() const { return !hasOwner || bool(owner); }
  };
  struct Method {
    std::string name;
    std::vector<Handler> handlers;
  };
  Method* method(std::string_view name);
  Stream* stream(int32_t tag);
  // Runs the handlers of a call whose values were checked. False: no handler.
  bool dispatch(const std::string& method, const std::vector<Value>& args, int32_t sender);

  NetworkSession& session() const;

  int32_t viewId_ = 0;
  int32_t creator_ = 0;  // actor of a created object
  bool registered_ = false;
  bool offline_ = false;  // created outside a room
  std::vector<Method> methods_;
  std::vector<Stream> streams_;
  bool warnedUnnetworked_ = false;
  uint64_t refusedUntagged_ = 0;
};

}  // namespace qv

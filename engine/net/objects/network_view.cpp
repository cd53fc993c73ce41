/*
 * Ties one object to its world's NetworkSession: outgoing calls are handed to the session, while
 * dispatch runs the handlers that components registered here by method name. State streams are
 * kept in a list keyed by tag, where tag 0 is the one that onWriteState and onReadState fill in
 * together. Identity starts at 0 and is requested from the session once the fields are loaded,
 * unless it was set before; ownership is then worked out from that identity, the creator and the
 * session's master client.
 */
#include "engine/net/objects/network_view.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"

namespace qv {

// Counts only the values from offset on: 3 values at offset 1 leave 2 to match. An offset past the
// end counts as 0, as the subtraction would wrap around. Positions in the message start at 1,
// after the offset.
std::string checkValueTypes(const std::vector<Value>& values, size_t offset, const std::vector<ValueType>& types) {
  size_t count = values.size() >= offset ? values.size() - offset : 0;
  if (count != types.size())
    return std::to_string(count) + " values where " + std::to_string(types.size()) + " are expected";
  for (size_t i = 0; i < types.size(); ++i) {
    ValueType got = net::typeOf(values[offset + i]);
    if (got != types[i])
      return "value " + std::to_string(i + 1) + " is " + std::string(net::valueTypeName(got)) + " where " +
             std::string(net::valueTypeName(types[i])) + " is expected";
  }
  return "";
}

NetworkSession& NetworkView::session() const { return NetworkSession::of(world()); }

int32_t NetworkView::ownerActor() const {
  if (isSceneView()) return session().masterActor();
  // With identity 3002 and creator 3 this gives 3; an object without an identity yet, or one made
  // offline, gives 0.
  return viewId_ >= net::kObjectsPerActor && !offline_ ? creator_ : 0;
}

bool NetworkView::isMine() const {
  const NetworkSession& s = session();
  // Comes before the other tests because without a room or an identity there is no master or
  // creator to compare with.
  if (!s.inRoom() || viewId_ <= 0) return true;
  if (isSceneView()) return s.isMasterClient();
  return creator_ == s.localActor();
}

// The pointer is into methods_, so it holds only until a new method is added.
NetworkView::Method* NetworkView::method(std::string_view name) {
  for (auto& m : methods_)
    if (m.name == name) return &m;
  return nullptr;
}

NetworkView::Stream* NetworkView::stream(int32_t tag) {
  for (auto& s : streams_)
    if (s.tag == tag) return &s;
  return nullptr;
}

void NetworkView::onRemoteCall(const std::string& name, std::vector<ValueType> types, CallHandler handler,
                               Component* owner) {
  Method* m = method(name);
  if (!m) {
    methods_.push_back({name, {}});
    m = &methods_.back();
  }
  // hasOwner keeps a handler that never had an owner apart from one whose owner is gone; both have
  // an empty owner.
  m->handlers.push_back({std::move(types), std::move(handler), Ref<Component>(owner), owner != nullptr});
}

bool NetworkView::dispatch(const std::string& name, const std::vector<Value>& args, int32_t sender) {
  Method* m = method(name);
  if (!m) return false;
  // Copy: a handler may register further handlers or destroy this object.
  std::vector<Handler> handlers = m->handlers;
  bool ran = false;
  for (auto& h : handlers) {
    // Asked right before each run, since an earlier handler in this loop may have destroyed the
    // owner of this one.
    if (!h.alive()) continue;
    // The values were checked against one handler; another that declared
    // other types for the same method would read them wrongly.
    if (std::string problem = checkValueTypes(args, 0, h.types); !problem.empty()) {
      std::string who = h.hasOwner && !h.owner->typeName().empty() ? " of " + h.owner->typeName() : std::string();
      logAboutSender(world(), LogLevel::Error, "handler of other values",
                     "Remote call \"" + name + "\" skips a handler" + who + " on '" + object().name() +
                         "' that expects other values: " + problem,
                     object().name());
      continue;
    }
    h.handler(NetworkArgs(args, sender));
    ran = true;
  }
  // Still false when every handler was skipped, the same answer as for an unknown method.
  return ran;
}

bool NetworkView::rpc(const std::string& name, Delivery delivery, std::vector<Value> args) {
  return session().sendCall(*this, name, delivery, std::move(args));
}

void NetworkView::onWriteState(StateWriter writer, Component* owner) {
  Stream* s = stream(0);
  if (!s) {
    addStream(Stream{});
    s = stream(0);
  }
  s->writer = std::move(writer);
  // Writer and reader share this stream and so its owner: the last owner given counts for both,
  // and passing none keeps the earlier one.
  if (owner) s->owner = owner, s->hasOwner = true;
}

void NetworkView::onReadState(std::vector<ValueType> types, StateReader reader, Component* owner) {
  Stream* s = stream(0);
  if (!s) {
    addStream(Stream{});
    s = stream(0);
  }
  s->types = std::move(types);
  s->reader = std::move(reader);
  if (owner) s->owner = owner, s->hasOwner = true;
}

void NetworkView::addStream(Stream s) {
  // A stream with a known tag is replaced as a whole, its lastSent and refused count included.
  if (Stream* existing = stream(s.tag)) {
    *existing = std::move(s);
    return;
  }
  streams_.push_back(std::move(s));
}

void NetworkView::onFieldsLoaded() {
  if (viewId_ != 0) return;  // a networked creation has set the identity already
  // Has to be asked before session(), which hands out a session even if the world held none until
  // now.
  bool existed = world().findState<NetworkSession>() != nullptr;
  NetworkSession& s = session();
  if (!existed) s.sceneLoadStartedBeforeSession();
  s.assignSceneIdentity(*this);
}

void NetworkView::onDestroy() {
  if (registered_) session().forget(*this);
}

}  // namespace qv

/*
 * Each frame has two halves. The Network hook polls the client and passes every event through
 * deliver(), which updates the session's own state first and then tells the listeners. The Send
 * hook writes the streams of the views this client owns. Both halves reach objects through views_,
 * which adopt() fills and forget() empties. While a scene load is pending, events queue in held_
 * and come out later in the order they arrived. handlingSender_ names the actor whose message is
 * being run, and that decides whether a log line is rate-limited.
 */
#include "engine/net/objects/network_session.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/objects/overloaded.h"
#include "engine/net/transport/address.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/platform/log_text.h"

namespace qv {

namespace {

std::string quotedName(const SceneObject& o) { return "'" + o.name() + "'"; }

// Marks what runs meanwhile as the handling of a message from sender (or, with
// none, as this client's own doing).
class HandlingSender {
 public:
  // saved_ copies the slot before the body overwrites it, so scopes can nest: a local call made
  // inside a received one sets the slot to empty and then gives the outer sender back. The slot is
  // held by reference and must outlive this object.
  HandlingSender(std::optional<int32_t>& slot, std::optional<int32_t> sender) : slot_(slot), saved_(slot) {
    slot_ = sender;
  }
  ~HandlingSender() { slot_ = saved_; }
  HandlingSender(const HandlingSender&) = delete;
  HandlingSender& operator=(const HandlingSender&) = delete;

 private:
  std::optional<int32_t>& slot_;
  std::optional<int32_t> saved_;
};
}  // namespace

// The hooks and the callback capture this, so the destructor has to remove all three.
NetworkSession::NetworkSession(World& world) : world_(world) {
  networkHook_ = world_.addHook(FramePhase::Network, [this](World&) { pump(); });
  sendHook_ = world_.addHook(FramePhase::Send, [this](World&) { sendDueStates(); });
  loadedCallback_ = world_.scenes().onLoaded([this](const std::string&, int) {
    onSceneLoaded(world_.scenes().activeHandle());
  });
  // The scene active now counts as fully loaded, so views added to it later get no scene identity.
  // sceneLoadStartedBeforeSession() undoes this when that scene is in fact still being built.
  loadedHandle_ = world_.scenes().activeHandle();
}

NetworkSession::~NetworkSession() {
  world_.removeHook(networkHook_);
  world_.removeHook(sendHook_);
  world_.scenes().removeOnLoaded(loadedCallback_);
  if (client_) client_->disconnect();
}

NetworkSession& NetworkSession::of(World& world) { return world.state<NetworkSession>(); }

NetworkSession::ClientFactory NetworkSession::platformFactory(net::ClientSettings settings) {
  return [settings](Log& log) { return net::NetClient::overPlatformTransport(settings, &log); };
}

NetworkSession::ClientFactory NetworkSession::memoryFactory(net::MemoryHub& hub, net::ClientSettings settings) {
  // The hub is captured by reference and the settings by copy, so the hub must outlive every use
  // of the factory.
  return [&hub, settings](Log& log) { return net::NetClient::inMemory(hub, settings, &log); };
}

double NetworkSession::now() const { return world_.time().realtimeAsDouble; }

// ---------------------------------------------------------------- connection

bool NetworkSession::connect(const std::string& address, const std::string& gameVersion) {
  // A live connection is left as it is. An attempt still under way is dropped and its client
  // replaced. A factory that has been set takes precedence over the choice by address.
  if (isConnected()) return false;
  if (client_) client_->disconnect();
  if (factory_) client_ = factory_(world_.log());
  else if (net::isWebSocketAddress(address)) client_ = net::NetClient::overWebSocket({}, &world_.log());
  else client_ = net::NetClient::overPlatformTransport({}, &world_.log());
  if (!client_) {
    world_.log().error("No networking client could be made to reach " + address);
    return false;
  }
  return client_->connect(address, gameVersion);
}

void NetworkSession::disconnect() {
  if (!client_) return;
  // The created objects go at once, without waiting for an event from the client. Should a
  // Disconnected event follow, it finds nothing more to destroy, because views() skips objects
  // already marked for destruction. The client itself is kept until the next connect().
  client_->disconnect();
  destroyAllCreated();
}

bool NetworkSession::createRoom(const net::RoomOptions& options) { return client_ && client_->createRoom(options); }
bool NetworkSession::joinRandomRoom() { return client_ && client_->joinRandomRoom(); }
bool NetworkSession::joinRoom(const std::string& name) { return client_ && client_->joinRoom(name); }
bool NetworkSession::watchRoom(const std::string& name) { return client_ && client_->watchRoom(name); }
bool NetworkSession::leaveRoom() { return client_ && client_->leaveRoom(); }

int NetworkSession::subscribe(Listener listener) {
  // Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
  int id = nextListener_++;
  listeners_[id] = std::move(listener);
  return id;
}

void NetworkSession::unsubscribe(int id) { listeners_.erase(id); }

bool NetworkSession::loadScene(const std::string& name) { return world_.scenes().load(name); }
bool NetworkSession::loadScene(int index) { return world_.scenes().load(index); }

// ---------------------------------------------------------------- incoming

void NetworkSession::pump() {
  // The pending load is checked again for each event, since handling one may start another load;
  // the rest then stay queued. The event is taken off the queue before it is delivered, so the
  // queue is already consistent when listeners run.
  while (!held_.empty() && !world_.scenes().loadPending()) {
    net::ClientEvent event = std::move(held_.front());
    held_.pop_front();
    deliver(std::move(event));
  }
  if (!client_) return;
  auto events = client_->poll(now());
  // The test for a non-empty queue keeps a new event from overtaking older ones. With events A, B
  // and C, if a listener starts a load on A, then B and C are held, and a later pump delivers B
  // before C once the scene is there.
  for (auto& event : events) {
    // Whatever follows a scene load request waits for the scene, in order.
    if (world_.scenes().loadPending() || !held_.empty()) held_.push_back(std::move(event));
    else deliver(std::move(event));
  }
  senderLines_.flush(world_.log(), now());
}

void NetworkSession::deliver(net::ClientEvent&& event) {
  namespace ev = net::event;
  // Each handler returns whether the event goes on to the listeners. The session's own change
  // comes first, so a listener told that a player is back already gets false from isAway(). Events
  // with no handler of their own fall to the last one and are passed on unchanged.
  bool forward = std::visit(Overloaded{
                                [&](const ev::RemoteCall& e) { onRemoteCall(e); return false; },
                                [&](const ev::State& e) { onState(e); return false; },
                                [&](const ev::Creation& e) { onCreation(e); return false; },
                                [&](const ev::RoomCreated&) { enteredRoom(); return true; },
                                [&](const ev::RoomJoined&) { enteredRoom(); return true; },
                                [&](const ev::MasterChanged&) { markMasterOnlyViews(); return true; },
                                [&](const ev::PlayerLeft& e) {
                                  away_.erase(e.actor);
                                  destroyCreatedBy(e.actor);
                                  return true;
                                },
                                [&](const ev::RoomLeft&) { destroyAllCreated(); return true; },
                                [&](const ev::Disconnected&) { destroyAllCreated(); return true; },
                                [&](const ev::PlayerAway& e) { away_.insert(e.actor); return true; },
                                [&](const ev::PlayerBack& e) { away_.erase(e.actor); return true; },
                                [&](const auto&) { return true; },
                            },
                            event);
  if (!forward) return;
  auto listeners = listeners_;  // a listener may subscribe or unsubscribe
  // The loop runs over the copy but checks the live map: a listener removed by an earlier one is
  // not called any more, and one added meanwhile first hears the next event.
  for (auto& [id, listener] : listeners)
    if (listeners_.count(id)) listener(event);
}

void NetworkSession::logAboutSender(LogLevel level, std::string_view kind, const std::string& text,
                                    std::string_view context) {
  if (!handlingSender_) {
    world_.log().write(level, text, context);
    return;
  }
  logAboutActor(*handlingSender_, level, kind, text, context);
}

void NetworkSession::logAboutActor(int32_t actor, LogLevel level, std::string_view kind, const std::string& text,
                                   std::string_view context) {
  senderLines_.write(world_.log(), now(), level, kind, "actor " + std::to_string(actor), [&] { return text; },
                     context);
}

void logAboutSender(World& world, LogLevel level, std::string_view kind, const std::string& text,
                    std::string_view context) {
  if (NetworkSession* session = world.findState<NetworkSession>())
    session->logAboutSender(level, kind, text, context);
  else
    world.log().write(level, text, context);
}

void NetworkSession::onRemoteCall(const net::event::RemoteCall& call) {
  // Set for the whole call, so that lines logged through logAboutSender() by the handlers also
  // count against this sender.
  HandlingSender handling(handlingSender_, call.sender);
  NetworkView* view = find(call.objectId);
  if (!view) {
    ++stats_.callsRefused;
    logAboutSender(LogLevel::Warning, "call for a missing object",
                   "Remote call " + qv::quoted(call.method) + " for object " + std::to_string(call.objectId) +
                       ", which does not exist here");
    return;
  }
  SceneObject& o = view->object();
  NetworkView::Method* m = view->method(call.method);
  const NetworkView::Handler* live = nullptr;
  // A handler whose owner component is gone is passed over. The first live one supplies the types
  // that the values are checked against.
  if (m)
    for (auto& h : m->handlers)
      if (h.alive()) {
        live = &h;
        break;
      }
  if (!live) {
    ++stats_.callsRefused;
    logAboutSender(LogLevel::Error, "call without a handler",
                   "Object " + quotedName(o) + " (" + std::to_string(call.objectId) +
                       ") has no handler for the remote call " + qv::quoted(call.method),
                   o.name());
    return;
  }
  // This check has to come before dispatch(): the typed getters of NetworkArgs use std::get, which
  // throws when the kind differs.
  std::string problem = checkValueTypes(call.args, 0, live->types);
  if (!problem.empty()) {
    ++stats_.callsRefused;
    // The method is one this client offers, so kinds stay few.
    logAboutSender(LogLevel::Error, "call of other values to " + call.method,
                   "Remote call " + qv::quoted(call.method) + " to " + quotedName(o) + " from actor " +
                       std::to_string(call.sender) + " refused: " + problem,
                   o.name());
    return;
  }
  ++stats_.callsRun;
  view->dispatch(call.method, call.args, call.sender);
}

void NetworkSession::onState(const net::event::State& state) {
  HandlingSender handling(handlingSender_, state.sender);
  NetworkView* view = find(state.objectId);
  // Updates for an object that is gone or not yet here are stale; drop them.
  if (!view || view->isMine()) return;
  // Refusals are counted per stream, or per view when no usable stream was found, and only the
  // first of each count is logged. Three malformed updates to one stream raise statesRefused by 3
  // but ask for one line.
  auto refuse = [&](NetworkView::Stream* s, const std::string& why) {
    ++stats_.statesRefused;
    uint64_t& count = s ? s->refused : view->refusedUntagged_;
    if (count++ == 0)
      logAboutSender(LogLevel::Error, "state refused",
                     "State of " + quotedName(view->object()) + " from actor " + std::to_string(state.sender) +
                         " refused: " + why + " (further ones are dropped silently)",
                     view->object().name());
  };
  // Ownership is settled before any value is looked at. For a scene object the owner is the master
  // client, so the accepted sender changes when the master does.
  if (state.sender != view->ownerActor()) return refuse(nullptr, "the sender does not own the object");
  // The emptiness test must stay first, because the tag is read from values[0].
  if (state.values.empty() || net::typeOf(state.values[0]) != ValueType::Int)
    return refuse(nullptr, "no stream tag");
  NetworkView::Stream* s = view->stream(std::get<int32_t>(state.values[0]));
  if (!s || !s->reader || (s->hasOwner && !s->owner)) return refuse(nullptr, "no reader for its stream");
  // Offset 1 skips the tag: for a tag followed by two floats, types must list two floats, and the
  // reader's index 0 is values[1].
  std::string problem = checkValueTypes(state.values, 1, s->types);
  if (!problem.empty()) return refuse(s, problem);
  ++stats_.statesRead;
  s->reader(NetworkArgs(state.values, state.sender, 1));
}

void NetworkSession::onCreation(const net::event::Creation& creation) {
  HandlingSender handling(handlingSender_, creation.owner);
  ++stats_.creationsReceived;
  // Adopting a second view under the same number would overwrite the entry in views_, and the
  // first object could no longer be found by its identity.
  if (find(creation.objectId)) {
    logAboutSender(LogLevel::Warning, "creation of an identity in use",
                   "Creation of " + qv::quoted(creation.templateName) + " as " + std::to_string(creation.objectId) +
                       " ignored: the identity is in use");
    return;
  }
  std::string problem;
  if (!world_.templateDocument(creation.templateName, &problem)) {
    logAboutSender(LogLevel::Error, "creation of an unknown template", problem);
  } else {
    Vec3 p{creation.position.x, creation.position.y, creation.position.z};
    Quat q{creation.rotation.x, creation.rotation.y, creation.rotation.z, creation.rotation.w};
    // Success returns here. An unknown template and a failed instantiation both run on to the line
    // below, so an unknown template is reported under two kinds.
    if (instantiateLocal(creation.templateName, p, q, creation.objectId, creation.owner)) return;
  }
  logAboutSender(LogLevel::Error, "creation failed",
                 "Could not create " + qv::quoted(creation.templateName) + " for object " +
                     std::to_string(creation.objectId) + " of actor " + std::to_string(creation.owner));
}

// ---------------------------------------------------------------- objects

void NetworkSession::adopt(NetworkView& view, int32_t viewId, int32_t creator) {
  // The number in the view and the key in views_ must agree, since forget() looks the entry up by
  // the view's own number. An existing entry under that number is replaced.
  view.viewId_ = viewId;
  view.creator_ = creator;
  view.registered_ = true;
  views_[viewId] = &view;
}

void NetworkSession::assignSceneIdentity(NetworkView& view) {
  int handle = view.object().scene();
  // Only objects made by a scene load get scene identities; a template
  // instantiated later by game code stays a local object.
  if (handle != world_.scenes().activeHandle() || handle == loadedHandle_) return;
  // The first view of a new scene restarts the numbering at 1. The numbers are not sent to anyone,
  // so clients agree on them only if the scene creates its views in the same order everywhere.
  if (handle != countingHandle_) {
    countingHandle_ = handle;
    nextSceneId_ = 1;
  }
  // With 1000 numbers per actor, the views get 1 to 999. The next one finds the counter at 1000,
  // which would no longer be a scene identity, and is left without one.
  if (nextSceneId_ >= net::kObjectsPerActor) {
    world_.log().error("The scene has more than " + std::to_string(net::kObjectsPerActor - 1) +
                           " networked objects; " + quotedName(view.object()) + " stays local",
                       view.object().name());
    return;
  }
  adopt(view, nextSceneId_++, 0);
}

// Stands for no finished scene, so that the active one counts as still loading and its views
// receive identities.
void NetworkSession::sceneLoadStartedBeforeSession() { loadedHandle_ = -1; }

SceneObject* NetworkSession::instantiateLocal(const std::string& templateName, Vec3 position, Quat rotation,
                                              int32_t viewId, int32_t creator) {
  const Json* doc = world_.templateDocument(templateName);
  if (!doc) return nullptr;
  SceneLoader loader(world_);
  return loader.instantiateTemplate(*doc, templateName, nullptr, world_.scenes().activeHandle(),
                                    [&](SceneObject* o) {
                                      o->setName(templateName + "(Clone)");
                                      o->setPosition(position);
                                      o->setRotation(rotation);
                                      // Identity first, so every component sees it from awake on.
                                      NetworkView* view = o->getComponent<NetworkView>();
                                      // A template without a view gets one here, so every created
                                      // object can be found by its identity.
                                      if (!view) view = o->addComponent<NetworkView>();
                                      adopt(*view, viewId, creator);
                                    });
}

SceneObject* NetworkSession::instantiate(const std::string& templateName, Vec3 position, Quat rotation) {
  // Checked before anything is sent, so the other clients are not told to create an object that
  // this one cannot make.
  if (!world_.templateDocument(templateName)) {
    world_.log().error("Cannot create \"" + templateName + "\": no such template");
    return nullptr;
  }
  if (!inRoom()) {
    // Without a room (the tutorial) identities are numbered as if this client
    // were the first actor, so names built from them look the same.
    SceneObject* o =
        instantiateLocal(templateName, position, rotation, net::kObjectsPerActor + ++nextLocalNumber_, 0);
    // The first such object is number 1000 + 1 = 1001, with creator 0. The offline mark spares it
    // in destroyAllCreated() and lets enteredRoom() find it and take the number away.
    if (o)
      if (auto* v = o->getComponent<NetworkView>()) v->offline_ = true;
    return o;
  }
  // The client hands out the identity, so sending comes first and the local copy is then built
  // under the same number; 0 means that nothing was sent.
  int32_t id = client_->sendCreation(templateName, {position.x, position.y, position.z},
                                     {rotation.x, rotation.y, rotation.z, rotation.w});
  if (id == 0) {
    world_.log().error("The creation of \"" + templateName + "\" could not be sent");
    return nullptr;
  }
  return instantiateLocal(templateName, position, rotation, id, localActor());
}

NetworkView* NetworkSession::find(int32_t viewId) const {
  auto it = views_.find(viewId);
  // Null also when the entry is still there but its object is gone.
  return it == views_.end() ? nullptr : it->second.get();
}

std::vector<NetworkView*> NetworkSession::views() const {
  // The result is a separate list, so callers may destroy objects or erase from views_ while they
  // walk through it.
  std::vector<NetworkView*> out;
  for (auto& [id, ref] : views_)
    if (NetworkView* v = ref.get(); v && !v->destroyPending()) out.push_back(v);
  return out;
}

void NetworkSession::forget(NetworkView& view) {
  auto it = views_.find(view.viewId_);
  // The number may have passed to another view by now; its entry must survive when the earlier
  // holder is forgotten.
  if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
  view.registered_ = false;
}

void NetworkSession::destroyCreatedBy(int32_t actor) {
  // Numbers below kObjectsPerActor belong to the scene, and those objects stay when a player
  // leaves.
  for (NetworkView* v : views())
    if (v->viewId_ >= net::kObjectsPerActor && v->creator_ == actor) world_.destroy(&v->object());
}

void NetworkSession::destroyAllCreated() {
  away_.clear();  // outside the room nobody is coming back
  for (NetworkView* v : views())
    if (v->viewId_ >= net::kObjectsPerActor && !v->offline_) world_.destroy(&v->object());
}

void NetworkSession::onSceneLoaded(int sceneHandle) {
  loadedHandle_ = sceneHandle;
  bool offlineLeft = false;
  for (NetworkView* v : views()) offlineLeft |= v->offline_;
  // Numbering starts over only when no offline object has survived the load; otherwise the next
  // one could be given 1001 while that number is still taken.
  if (!offlineLeft) nextLocalNumber_ = 0;
  markMasterOnlyViews();
}

void NetworkSession::enteredRoom() {
  // Objects made without a room keep existing, but only here: their numbers
  // belong to the room's first actor from now on.
  for (NetworkView* v : views())
    if (v->offline_) {
      // The entry goes first, because its key is read from the view. With number 0 the object no
      // longer counts as networked, and its remote calls run only here.
      views_.erase(v->viewId_);
      v->viewId_ = 0;
      v->offline_ = false;
      v->registered_ = false;
    }
  markMasterOnlyViews();
}

void NetworkSession::markMasterOnlyViews() {
  // Runs after entering a room, after a change of master and after a scene load, since each can
  // give this client scene objects that it has not marked yet.
  if (!isMasterClient()) return;
  std::vector<int32_t> ids;
  for (NetworkView* v : views())
    if (v->isSceneView() && v->masterOnly) ids.push_back(v->viewId_);
  if (!ids.empty()) client_->markMasterOnly(std::move(ids));
}

// ---------------------------------------------------------------- outgoing

bool NetworkSession::sendCall(NetworkView& view, const std::string& method, Delivery delivery,
                              std::vector<Value>&& args) {
  SceneObject& o = view.object();
  // Wrong arguments are caught here, before they reach the wire. A method without a live handler
  // on this client is sent unchecked.
  if (NetworkView::Method* m = view.method(method)) {
    for (auto& h : m->handlers) {
      if (!h.alive()) continue;
      std::string problem = checkValueTypes(args, 0, h.types);
      if (!problem.empty()) {
        world_.log().error("Remote call \"" + method + "\" on " + quotedName(o) + " not sent: " + problem, o.name());
        return false;
      }
      break;
    }
  }
  bool networked = view.networked();
  if (inRoom()) {
    if (networked) {
      // The arguments are not moved, because the local dispatch below still needs them.
      client_->sendRemoteCall(view.viewId_, method, args, delivery);
    } else if (!view.warnedUnnetworked_) {
      view.warnedUnnetworked_ = true;
      world_.log().warning("Object " + quotedName(o) + " has no network identity; its remote calls run only here",
                           o.name());
    }
  }
  if (delivery == Delivery::All) {
    // A call this client sends is its own, even when a received one led to it.
    HandlingSender own(handlingSender_, std::nullopt);
    view.dispatch(method, args, localActor());
  }
  // True means only that the call was not refused; it may have run just here, or, with Others
  // outside a room, not at all.
  return true;
}

void NetworkSession::sendDueStates() {
  const net::RoomView* r = room();
  // With nobody else in the room, the writers are not even asked.
  if (!r || r->playerCount() < 2) return;
  double t = now();
  for (NetworkView* v : views()) {
    if (v->viewId_ <= 0 || !v->isMine() || !v->object().activeInHierarchy()) continue;
    for (auto& s : v->streams_) {
      if (!s.writer || (s.hasOwner && !s.owner)) continue;
      double rate = s.rate > 0 ? s.rate : sendRate;
      // The small allowance absorbs clock rounding. At 10 a second the gap is 0.1 s: after 0.09995
      // s the sum is 0.10005 and the stream is sent now instead of a frame later. The test of rate
      // also keeps the division from meeting zero. lastSent starts far in the past, so a new
      // stream is due at once.
      if (rate <= 0 || t - s.lastSent + 1e-4 < 1.0 / rate) continue;
      // The tag goes first, where onState() looks for it.
      std::vector<Value> values{Value(int32_t(s.tag))};
      s.writer(values);
      // lastSent stays untouched, so a writer with nothing to say is asked again on the next frame
      // instead of after a full interval.
      if (values.size() == 1) continue;  // nothing to say this time
      // Set whether or not the client accepts the update: a failed send waits for the next
      // interval, and statesSent counts only accepted ones.
      s.lastSent = t;
      if (client_->sendState(v->viewId_, std::move(values), s.reliable)) ++stats_.statesSent;
    }
  }
}

}  // namespace qv

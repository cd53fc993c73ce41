/*
 * Owns the scene objects and drives them frame by frame. Components enter through
 * registerComponent, are awoken while their object is active, get start() before their first
 * update, and leave through flushDestroyed. Destroying mostly just marks and queues an object;
 * memory is freed at the end of the frame, on a scene unload or by destroyImmediate, so raw
 * pointers held in the world's lists must be removed there. frame() fixes the order: time, pending
 * scene, network, input, fixed steps, start and update, routines, animation, late update, send,
 * draw, then destruction.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/math/math.h"
#include "engine/platform/json_read.h"
#include "engine/platform/log_text.h"

#ifndef QV_ASSETS_DIR
#define QV_ASSETS_DIR "assets"
#endif

namespace qv {

World::World(WorldOptions options)
    : platform_(std::make_unique<Platform>(options.platform)),
      clock_(options.clock),
      random_(options.seed),
      scenes_(*this),
      assetsFolder_(options.assetsFolder.empty() ? std::string(QV_ASSETS_DIR) : options.assetsFolder),
      headless_(options.headless) {
  if (!clock_) {
    // clock_ owns the manual clock; manualClock_ is a plain pointer to the same object that lets
    // frame() advance it.
    auto manual = std::make_shared<ManualClock>();
    manualClock_ = manual.get();
    clock_ = manual;
  }
  // Starting from the clock's current reading keeps time that passed before the world existed out
  // of the first frame.
  lastReal_ = clock_->realSeconds();
  time_.realtimeAsDouble = lastReal_;
  time_.realtimeSinceStartup = float(lastReal_);
  time_.utcMilliseconds = clock_->utcMilliseconds();
}

World::~World() {
  // Components may read world state in onDestroy, so objects go first.
  std::vector<SceneObject*> all;
  // Roots are enough, as flushDestroyed takes the descendants along.
  for (auto& o : objects_)
    if (!o->parent()) all.push_back(o.get());
  for (auto* o : all) destroy(o);
  flushDestroyed();
  // States go only after the onDestroy calls above. The loop below removes the last entry of
  // stateOrder_ first.
  states_.clear();
  stateSlots_.clear();
  while (!stateOrder_.empty()) stateOrder_.pop_back();
}

size_t World::nextStateSlot() {
  // One counter for all worlds of the process; being atomic, it gives distinct numbers to
  // concurrent callers.
  static std::atomic<size_t> next{0};
  return next++;
}

// ---------------------------------------------------------------- objects

SceneObject* World::createObject(const std::string& name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(*this, name);
  SceneObject* o = obj.get();
  // Table and id are set before the object is linked to a parent, since setParent may call back
  // into the world.
  o->table_ = &table_;
  o->id_ = table_.add(o);
  o->scene_ = scenes_.activeHandle();
  objects_.push_back(std::move(obj));
  // Keeps the local pose untouched and replaces the scene handle with the parent's.
  if (parent) o->setParent(parent, false);
  return o;
}

void World::registerComponent(Component* c) {
  c->table_ = &table_;
  c->id_ = table_.add(c);
  components_.push_back(c);
  // Only components that override a callback join its list, so frame() does not visit the rest.
  // The lists do not own their entries.
  for (const auto& [bit, list] : frameCallbacks())
    if (c->overrides(bit)) (this->*list).push_back(c);
}

// May be called repeatedly: awake() runs once, even for a disabled component, while onEnable runs
// again after each disable. awoken_ is set before the call so that a nested call from awake() does
// not repeat it.
void World::awakeComponent(Component* c) {
  if (c->destroyPending() || !c->object().activeInHierarchy()) return;  // awakes on activation
  if (!c->awoken_) {
    c->awoken_ = true;
    c->awake();
    if (c->destroyPending()) return;
    toStart_.push_back(c);
  }
  // Asked again because awake() may have disabled the component or deactivated its object.
  if (c->enabled_ && c->object().activeInHierarchy()) callEnable(c);
}

void World::callEnable(Component* c) {
  // enableCalled_ keeps onEnable and onDisable strictly alternating. It changes before the
  // callback, so a nested call finds the new state.
  if (c->enableCalled_) return;
  c->enableCalled_ = true;
  c->onEnable();
}

void World::callDisable(Component* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  c->onDisable();
}

namespace {
// Visits parents before children and works for both directions of a change. On deactivation the
// hierarchy flags are already false, but activeSelf still tells which descendants were active
// until now. The child list is copied because f may change it.
template <class F>
void forEachActiveDescendant(SceneObject* o, F&& f) {
  f(o);
  for (auto* ch : std::vector<SceneObject*>(o->children()))
    if (ch->activeSelf()) forEachActiveDescendant(ch, f);
}
}  // namespace

void World::onObjectActivated(SceneObject* o) {
  forEachActiveDescendant(o, [&](SceneObject* x) {
    std::vector<Ref<Component>> comps;
    for (auto& c : x->components()) comps.emplace_back(c.get());
    for (auto& r : comps)
      if (Component* c = r.get()) awakeComponent(c);
  });
}

void World::onObjectDeactivated(SceneObject* o) {
  forEachActiveDescendant(o, [&](SceneObject* x) {
    std::vector<Ref<Component>> comps;
    for (auto& c : x->components()) comps.emplace_back(c.get());
    for (auto& r : comps)
      if (Component* c = r.get()) {
        // Routines end for good here; reactivating the object brings onEnable but does not resume
        // them. Disabling just the component, as in componentEnabledChanged, leaves its routines
        // alone.
        routines_.stopAll(c);
        callDisable(c);
      }
  });
}

void World::componentEnabledChanged(Component* c) {
  // Nothing to do while the object is inactive: activation reads enabled_ later.
  if (!c->object().activeInHierarchy() || c->destroyPending()) return;
  if (c->enabled_) awakeComponent(c);
  else callDisable(c);
}

void World::destroy(SceneObject* object, float delaySeconds) {
  if (!object || object->destroyPending()) return;
  if (delaySeconds > 0) {
    // Counted in game time, so a timeScale of 0 holds it back. The object is not marked yet and
    // stays visible to lookups until the time is reached.
    delayedDestroy_.push_back({object, time_.timeAsDouble + delaySeconds});
    return;
  }
  object->destroyPending_ = true;
  pendingDestroy_.push_back(object);
}

void World::destroy(Component* component) {
  if (!component || component->destroyPending()) return;
  component->destroyPending_ = true;
  pendingDestroy_.push_back(component);
}

void World::destroyImmediate(SceneObject* object) {
  if (!object) return;
  // An object already queued is accepted too, as flushDestroyed skips duplicates. The flush frees
  // everything else that is waiting as well.
  object->destroyPending_ = true;
  pendingDestroy_.push_back(object);
  flushDestroyed();
}

void World::flushDestroyed() {
  if (pendingDestroy_.empty()) return;
  // Phase 1: callbacks, which may destroy more; nothing is freed yet.
  std::vector<SceneObject*> deadObjects;
  std::vector<Component*> deadComponents;
  std::unordered_set<Object*> seen;
  // Goes by index because onDestroy may append to the queue, and such entries are handled in this
  // same pass.
  for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
    Object* x = pendingDestroy_[i];
    if (!seen.insert(x).second) continue;
    if (auto* o = dynamic_cast<SceneObject*>(x)) {
      std::vector<SceneObject*> stack{o};
      while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        // A child queued on its own and also reached through its parent is handled once. The
        // object o itself is already in seen, hence the exception.
        if (s != o && !seen.insert(s).second) continue;
        s->destroyPending_ = true;
        deadObjects.push_back(s);
        for (auto& c : s->components_)
          if (seen.insert(c.get()).second) {
            c->destroyPending_ = true;
            deadComponents.push_back(c.get());
            routines_.stopAll(c.get());
            callDisable(c.get());
            // Components that never awoke get no onDestroy.
            if (c->awoken_) c->onDestroy();
          }
        for (auto* ch : s->children_) stack.push_back(ch);
      }
    } else if (auto* c = dynamic_cast<Component*>(x)) {
      c->destroyPending_ = true;
      deadComponents.push_back(c);
      routines_.stopAll(c);
      callDisable(c);
      if (c->awoken_) c->onDestroy();
    }
  }
  pendingDestroy_.clear();

  // Phase 2: release identities, unlink and free.
  std::unordered_set<Component*> deadC(deadComponents.begin(), deadComponents.end());
  std::unordered_set<SceneObject*> deadO(deadObjects.begin(), deadObjects.end());
  // Ids are released while the memory is still valid, so Refs stop resolving before anything is
  // freed.
  for (auto* c : deadComponents) table_.release(c->id_);
  for (auto* o : deadObjects) table_.release(o->id_);
  // Each list with raw component pointers has to be purged before the components are freed below.
  std::erase_if(components_, [&](Component* c) { return deadC.count(c) != 0; });
  for (const auto& [bit, list] : frameCallbacks())
    std::erase_if(this->*list, [&](Component* c) { return deadC.count(c) != 0; });
  std::erase_if(toStart_, [&](Component* c) { return deadC.count(c) != 0; });
  // Components destroyed on their own leave their (living) objects.
  for (auto* c : deadComponents) {
    // Reads the owner, so this loop must run before objects_ is erased. Components of dead objects
    // are skipped and freed together with their owner.
    SceneObject* o = &c->object();
    if (deadO.count(o)) continue;
    std::erase_if(o->components_, [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
  }
  for (auto* o : deadObjects) {
    // Only a living parent needs its child list corrected; a dead one is freed as well.
    if (o->parent_ && !deadO.count(o->parent_)) std::erase(o->parent_->children_, o);
  }
  std::erase_if(objects_, [&](const std::unique_ptr<SceneObject>& p) { return deadO.count(p.get()) != 0; });
  // The queue was emptied after phase 1, so entries found now were added while things were being
  // freed.
  if (!pendingDestroy_.empty()) flushDestroyed();
}

void World::dontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  // Applies to the whole tree, because unloadSceneObjects decides by the root alone.
  SceneObject* r = object->root();
  std::vector<SceneObject*> stack{r};
  while (!stack.empty()) {
    SceneObject* s = stack.back();
    stack.pop_back();
    s->scene_ = -1;
    for (auto* c : s->children_) stack.push_back(c);
  }
}

void World::unloadSceneObjects() {
  // Takes each root whose handle is not -1, whatever scene it came from, including objects made
  // before the first load. Flushing at once means that the new scene is not built beside the old
  // one.
  for (auto& o : objects_)
    if (!o->parent_ && o->scene_ != -1 && !o->destroyPending_) {
      o->destroyPending_ = true;
      pendingDestroy_.push_back(o.get());
    }
  flushDestroyed();
}

std::vector<SceneObject*> World::roots() const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->parent_ && !o->destroyPending_) out.push_back(o.get());
  return out;
}

SceneObject* World::find(const std::string& nameOrPath) const {
  size_t slash = nameOrPath.find('/');
  if (slash != std::string::npos) {
    std::string first = nameOrPath.substr(0, slash);
    // Several roots may share the name, so the search goes on until one has an active object at
    // the rest of the path. "Door/Handle" looks for roots named "Door" and then for "Handle" below
    // them.
    for (auto& o : objects_)
      if (!o->parent_ && o->name_ == first && !o->destroyPending_ && o->activeInHierarchy()) {
        SceneObject* hit = o->findChild(nameOrPath.substr(slash + 1));
        if (hit && hit->activeInHierarchy()) return hit;
      }
    return nullptr;
  }
  // A plain name matches at any depth, and the object created earliest wins.
  for (auto& o : objects_)
    if (o->name_ == nameOrPath && !o->destroyPending_ && o->activeInHierarchy()) return o.get();
  return nullptr;
}

SceneObject* World::findIncludingInactive(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name_ == name && !o->destroyPending_) return o.get();
  return nullptr;
}

SceneObject* World::findWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag_ == tag && !o->destroyPending_ && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(const std::string& tag) const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (o->tag_ == tag && !o->destroyPending_ && o->activeInHierarchy()) out.push_back(o.get());
  return out;
}

// ---------------------------------------------------------------- templates

namespace {
// Template names arrive from the network: a plain file name, nothing else.
bool safeAssetName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (char ch : name) {
    // Slashes and backslashes are not in the set, so a name cannot add a folder to the path built
    // in templateDocument.
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '-' || ch == ' ' || ch == '(' || ch == ')' || ch == '.';
    if (!ok) return false;
  }
  // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  return name.find("..") == std::string::npos;
}
}  // namespace

const Json* World::templateDocument(const std::string& templateName, std::string* problem) {
  // A file is read once and later edits to it are not seen; failures are not stored and are tried
  // again. build holds the returned pointer while nested templates are added, so templates_ must
  // not move its elements on insertion.
  auto it = templates_.find(templateName);
  if (it != templates_.end()) return &it->second;
  auto fail = [&](const std::string& why) -> const Json* {
    // A caller that passes problem gets the reason there instead of in the log.
    if (problem) *problem = why;
    else log().error(why);
    return nullptr;
  };
  if (!safeAssetName(templateName)) return fail("Template name " + qv::quoted(templateName) + " is not a valid name");
  std::string path = assetsFolder_ + "/templates/" + templateName + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("Template \"" + templateName + "\" not found (" + path + ")");
  std::stringstream ss;
  ss << in.rdbuf();
  Json doc = parseJson(ss.str());
  if (doc.is_discarded() || !doc.is_object())
    return fail("Template \"" + templateName + "\" is not a JSON object (" + path + ")");
  return &templates_.emplace(templateName, std::move(doc)).first->second;
}

SceneObject* World::instantiate(const std::string& templateName, Vec3 position, Quat rotation,
                                SceneObject* parent) {
  const Json* doc = templateDocument(templateName);
  if (!doc) return nullptr;
  SceneLoader loader(*this);
  return loader.instantiateTemplate(*doc, templateName, parent, scenes_.activeHandle(), [&](SceneObject* o) {
    // Runs before the first awake(), so components wake up at their final world pose. Template
    // "Door" yields "Door(Clone)".
    o->setName(templateName + "(Clone)");
    o->setPosition(position);
    o->setRotation(rotation);
  });
}

// ---------------------------------------------------------------- frame

int World::addHook(FramePhase phase, Hook hook) {
  int id = nextHook_++;
  hooks_[id] = {phase, std::move(hook)};
  return id;
}

void World::removeHook(int id) { hooks_.erase(id); }

void World::runHooks(FramePhase phase) {
  // Ids are collected first so that hooks may add or remove hooks: a removed one is skipped, an
  // added one waits for the next run of the phase.
  std::vector<int> ids;
  for (auto& [id, h] : hooks_)
    if (h.first == phase) ids.push_back(id);
  for (int id : ids) {
    auto it = hooks_.find(id);
    if (it != hooks_.end()) {
      auto hook = it->second.second;  // the hook may remove itself
      hook(*this);
    }
  }
}

void World::startNewComponents() {
  // The size is read on each pass, so components that start() creates are started in the same
  // call. Inactive or disabled ones stay in the list for a later frame.
  for (size_t i = 0; i < toStart_.size(); ++i) {
    Component* c = toStart_[i];
    if (c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    c->start();
  }
  std::erase_if(toStart_, [](Component* c) { return c->started_; });
}

// Ties each callback bit to its list, for registering and purging alike. A further frame callback
// needs an entry here and a larger array.
const std::array<World::FrameCallback, 3>& World::frameCallbacks() {
  static const std::array<FrameCallback, 3> all{{
      {kFixedUpdateCallback, &World::fixedUpdaters_},
      {kUpdateCallback, &World::updaters_},
      {kLateUpdateCallback, &World::lateUpdaters_},
  }};
  return all;
}

void World::callEach(std::vector<Component*> World::*list, void (Component::*callback)()) {
  // Components created meanwhile wait for the next frame.
  std::vector<Component*>& l = this->*list;
  const size_t n = l.size();
  // The second bound covers a list that shrank because a callback called destroyImmediate.
  for (size_t i = 0; i < n && i < l.size(); ++i) {
    Component* c = l[i];
    if (c->started_ && c->isActiveAndEnabled()) (c->*callback)();
  }
}

void World::frame(double dt) {
  if (manualClock_) manualClock_->advance(dt);
  double real = clock_->realSeconds();
  // A stall of 2 s counts as 0.333 s at the default limit, while lastReal_ still moves to the true
  // time, so the remainder is dropped.
  double unscaled = std::min(real - lastReal_, double(time_.maximumDeltaTime));
  if (unscaled < 0) unscaled = 0;
  lastReal_ = real;
  time_.realtimeAsDouble = real;
  time_.realtimeSinceStartup = float(real);
  time_.unscaledDeltaTime = float(unscaled);
  double scaled = unscaled * time_.timeScale;
  time_.deltaTime = float(scaled);
  time_.timeAsDouble += scaled;
  time_.time = float(time_.timeAsDouble);
  time_.frameCount++;
  time_.utcMilliseconds = clock_->utcMilliseconds();

  // Runs after the clock update and before the hooks, so awake() sees this frame's time and the
  // whole frame works on the new scene.
  scenes_.performPendingLoad();
  runHooks(FramePhase::Network);
  input_.update();
  runHooks(FramePhase::Input);

  fixedAccumulator_ += scaled;
  int steps = 0;
  float frameDelta = time_.deltaTime;
  // With a step of 0.02, a frame of 0.05 s runs two steps and leaves 0.01 for the next. The small
  // tolerance keeps rounding from delaying a step that is due.
  while (fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime && steps < 10) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
    time_.inFixedStep = true;
    time_.deltaTime = time_.fixedDeltaTime;
    callEach(&World::fixedUpdaters_, &Component::fixedUpdate);
    runHooks(FramePhase::Physics);
    time_.inFixedStep = false;
    // Restored after each step, so code outside the fixed steps sees the frame's own delta.
    time_.deltaTime = frameDelta;
  }
  // Ten steps of 0.02 cover 0.2 s; of a frame of 0.333 s the other 0.133 s are discarded.
  if (steps == 10) fixedAccumulator_ = 0;  // a long stall is not made up

  // Comes after the fixed steps, so a new component gets its first update before its first
  // fixedUpdate.
  startNewComponents();
  callEach(&World::updaters_, &Component::update);
  routines_.tick(*this);
  runHooks(FramePhase::Animation);
  callEach(&World::lateUpdaters_, &Component::lateUpdate);
  runHooks(FramePhase::Send);
  runHooks(FramePhase::Draw);

  if (!delayedDestroy_.empty()) {
    std::vector<Delayed> keep;
    for (auto& d : delayedDestroy_) {
      // The object was already destroyed some other way, so the entry is dropped.
      if (!d.object) continue;
      if (time_.timeAsDouble + 1e-9 >= d.at) destroy(d.object.get());
      else keep.push_back(d);
    }
    delayedDestroy_ = std::move(keep);
  }
  // Objects destroyed during the frame normally stay in memory up to here, so pointers taken
  // earlier in the frame remain usable.
  flushDestroyed();
  runHooks(FramePhase::EndOfFrame);
}

// ---------------------------------------------------------------- loop

void HeadlessLoop::step(int frames, double dt) {
  // All worlds finish a frame before any begins the next, which keeps them in step with each
  // other.
  for (int i = 0; i < frames; ++i)
    for (World* w : worlds_) w->frame(dt);
}

void HeadlessLoop::runFor(double seconds, double dt) {
  // Rounds to the nearest count, so that 1 s at 0.02 gives 50 frames even if the quotient falls
  // just below 50. dt must not be 0.
  int frames = int(seconds / dt + 0.5);
  step(frames, dt);
}

bool HeadlessLoop::runUntil(const std::function<bool()>& pred, double maxSeconds, double dt) {
  int frames = int(maxSeconds / dt + 0.5);
  for (int i = 0; i < frames; ++i) {
    // Tested before each frame, so a condition that already holds runs none; the call after the
    // loop covers the last frame.
    if (pred()) return true;
    step(1, dt);
  }
  return pred();
}

}  // namespace qv

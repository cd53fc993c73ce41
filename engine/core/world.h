#pragma once
// A world: one engine instance with its scenes, clock, input, stored settings,
// logging, services and every piece of the game's class-wide state. Several
// worlds live in one process and share nothing.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/core/scenes.h"
#include "engine/core/time.h"
#include "engine/platform/platform.h"

namespace qv {

struct WorldOptions {
  PlatformOptions platform;
  std::string assetsFolder;      // "" = the build's assets folder
  std::shared_ptr<Clock> clock;  // null = a ManualClock (headless, deterministic)
  uint64_t seed = 1;
  bool headless = true;
};

// The steps of a frame at which engine facilities hook in, in frame order.
enum class FramePhase {
  Network,    // deliver queued messages and notifications
  Input,      // after the input sources were polled
  Physics,    // each fixed step, after the fixedUpdate callbacks
  Animation,  // after routines: animators and root motion
  Send,       // after lateUpdate: state streams that are due
  Draw,
  EndOfFrame  // after destruction
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- facilities ----
  Platform& platform() { return *platform_; }
  Log& log() { return platform_->log(); }
  SettingsStore& settings() { return platform_->settings(); }
  const Time& time() const { return time_; }
  Time& mutableTime() { return time_; }  // time scale and fixed step
  Clock& clock() { return *clock_; }
  ManualClock* manualClock() { return manualClock_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  Scenes& scenes() { return scenes_; }
  ComponentRegistry& registry() { return registry_; }
  Routines& routines() { return routines_; }
  const std::string& assetsFolder() const { return assetsFolder_; }
  bool headless() const { return headless_; }

  // Per-world class-wide state and services, created on first use.
  template <class T>
  T& state() {
    // Asked for many times a frame: a slot per type before the map.
    const size_t slot = stateSlot<T>();
    if (slot < stateSlots_.size() && stateSlots_[slot]) return *static_cast<T*>(stateSlots_[slot]);
    T* found = nullptr;
    auto it = states_.find(typeid(T));
    if (it == states_.end()) {
      auto holder = std::make_shared<Holder<T>>(*this);
      found = &holder->value;
      states_.emplace(typeid(T), holder);
      stateOrder_.push_back(holder);
    } else {
      found = &static_cast<Holder<T>*>(it->second.get())->value;
    }
    if (slot >= stateSlots_.size()) stateSlots_.resize(slot + 1, nullptr);
    stateSlots_[slot] = found;
    return *found;
  }
  template <class T>
  T* findState() {
    const size_t slot = stateSlot<T>();
    if (slot < stateSlots_.size() && stateSlots_[slot]) return static_cast<T*>(stateSlots_[slot]);
    auto it = states_.find(typeid(T));
    return it == states_.end() ? nullptr : &static_cast<Holder<T>*>(it->second.get())->value;
  }

  // ---- objects ----
  SceneObject* createObject(const std::string& name, SceneObject* parent = nullptr);
  // Takes effect at the end of the frame (after delaySeconds of game time if given).
  void destroy(SceneObject* object, float delaySeconds = 0);
  void destroy(Component* component);
  void destroyImmediate(SceneObject* object);
  void dontDestroyOnLoad(SceneObject* object);
  // An active object by name, or by a path "a/b" from a root.
  SceneObject* find(const std::string& nameOrPath) const;
  SceneObject* findIncludingInactive(const std::string& name) const;
  SceneObject* findWithTag(const std::string& tag) const;
  std::vector<SceneObject*> findAllWithTag(const std::string& tag) const;
  template <class T>
  T* findComponent(bool includeInactive = false) const {
    for (auto* c : components_)
      if (!c->destroyPending() && (includeInactive || c->isActiveAndEnabled()))
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> findComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto* c : components_)
      if (!c->destroyPending() && (includeInactive || c->isActiveAndEnabled()))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  std::vector<SceneObject*> roots() const;
  size_t objectCount() const { return objects_.size(); }

  // Templates: JSON files in assets/templates, "<name>.json". The new object is
  // named "<name>(Clone)". Null (with an error line) for a missing template.
  SceneObject* instantiate(const std::string& templateName, Vec3 position = {}, Quat rotation = {},
                           SceneObject* parent = nullptr);
  // With problem given, what is wrong goes there instead of into the log.
  const Json* templateDocument(const std::string& templateName, std::string* problem = nullptr);

  // ---- frame ----
  // Runs one frame; headless worlds advance their manual clock by dt first.
  void frame(double dt = 1.0 / 60.0);
  using Hook = std::function<void(World&)>;
  int addHook(FramePhase phase, Hook hook);
  void removeHook(int id);

  // Called by the objects themselves; not for game code.
  void registerComponent(Component* c);
  void awakeComponent(Component* c);
  void onObjectActivated(SceneObject* o);
  void onObjectDeactivated(SceneObject* o);
  void componentEnabledChanged(Component* c);
  ObjectTable& objectTable() { return table_; }
  // A number larger than every one before: when an object's pose last changed.
  uint64_t nextPoseStamp() { return ++poseStamps_; }

  // Destroys every object that belongs to a scene (not the survivors).
  void unloadSceneObjects();

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    template <class W>
    explicit Holder(W& w) : value(makeState<T>(w)) {}
    T value;
  };
  template <class T, class W>
  static T makeState(W& w) {
    if constexpr (std::is_constructible_v<T, W&>) return T(w);
    else return T();
  }
  // A number per state type, the same in every world.
  static size_t nextStateSlot();
  template <class T>
  static size_t stateSlot() {
    static const size_t slot = nextStateSlot();
    return slot;
  }

  // Each per-frame callback's list of the components whose class overrides it.
  struct FrameCallback {
    CallbackBits bit;
    std::vector<Component*> World::*list;
  };
  static const std::array<FrameCallback, 3>& frameCallbacks();
  void callEach(std::vector<Component*> World::*list, void (Component::*callback)());
  void runHooks(FramePhase phase);
  void startNewComponents();
  void flushDestroyed();
  void destroyNow(SceneObject* o);
  void destroyComponentNow(Component* c);
  void callEnable(Component* c);
  void callDisable(Component* c);

  std::unique_ptr<Platform> platform_;
  std::shared_ptr<Clock> clock_;
  ManualClock* manualClock_ = nullptr;
  Time time_;
  double lastReal_ = 0;
  double fixedAccumulator_ = 0;
  Random random_;
  Input input_;
  ComponentRegistry registry_;
  Routines routines_;
  Scenes scenes_;
  std::string assetsFolder_;
  bool headless_ = true;
  uint64_t poseStamps_ = 0;

  ObjectTable table_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Component*> components_;  // creation order
  std::vector<Component*> fixedUpdaters_, updaters_, lateUpdaters_;  // the same, by callback
  std::vector<Component*> toStart_;
  std::vector<Object*> pendingDestroy_;
  struct Delayed {
    Ref<SceneObject> object;
    double at;
  };
  std::vector<Delayed> delayedDestroy_;
  std::map<int, std::pair<FramePhase, Hook>> hooks_;
  int nextHook_ = 1;
  std::unordered_map<std::type_index, std::shared_ptr<HolderBase>> states_;
  std::vector<std::shared_ptr<HolderBase>> stateOrder_;
  std::vector<void*> stateSlots_;  // by stateSlot<T>(); null where not yet asked
  std::unordered_map<std::string, Json> templates_;
};

// Steps one or more worlds in turn at fixed frames (1/60 s by default).
class HeadlessLoop {
 public:
  void add(World& world) { worlds_.push_back(&world); }
  void step(int frames = 1, double dt = 1.0 / 60.0);
  void runFor(double seconds, double dt = 1.0 / 60.0);
  // Runs until pred holds or maxSeconds pass; true when pred held.
  bool runUntil(const std::function<bool()>& pred, double maxSeconds, double dt = 1.0 / 60.0);
 private:
  std::vector<World*> worlds_;
};

}  // namespace qv

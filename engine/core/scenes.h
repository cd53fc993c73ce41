#pragma once
// Scenes and templates as JSON data, and the scene list.
//
// A scene file:  { "objects": [ OBJECT, ... ] }
// A template:    OBJECT
// OBJECT:        { "name": "Door", "tag": "Untagged", "layer": 0, "active": true,
//                  "position": [x, y, z], "rotation": [ex, ey, ez] (Euler degrees)
//                  or [x, y, z, w], "scale": [x, y, z],
//                  "components": [ { "type": "Waypoint", "warteZeit": 10 }, ... ],
//                  "children": [ OBJECT, ... ],
//                  "template": "Name" (instantiates a template here; its own
//                  name, transform and active flag are taken from this entry) }
// Positions and rotations are local to the parent.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/registry.h"

namespace qv {

class World;

struct SceneInfo {
  std::string name;
  std::string file;  // relative to the assets folder
};

class Scenes {
 public:
  explicit Scenes(World& world) : world_(world) {}

  void setList(std::vector<SceneInfo> list) { list_ = std::move(list); }
  const std::vector<SceneInfo>& list() const { return list_; }
  int indexOf(const std::string& name) const;  // -1 when not listed

  // Requests a load; it happens at the start of the next frame. False (with an
  // error line) for a position or name that is not in the list.
  bool load(int index);
  bool load(const std::string& name);
  bool loadPending() const { return pending_.has_value(); }

  // The scene in force: its list position (-1 for none) and name.
  int activeIndex() const { return activeIndex_; }
  const std::string& activeName() const { return activeName_; }
  int activeHandle() const { return activeHandle_; }

  // Called after each load, with the scene's name and position.
  using Loaded = std::function<void(const std::string& name, int index)>;
  int onLoaded(Loaded callback);
  void removeOnLoaded(int id);

  // Performs a pending load now (called by the world at the start of a frame).
  void performPendingLoad();
  // Loads at once, for tests and the first scene; false when the file is missing
  // or not a scene.
  bool loadNow(int index);

 private:
  World& world_;
  std::vector<SceneInfo> list_;
  std::optional<int> pending_;
  int activeIndex_ = -1;
  std::string activeName_;
  int activeHandle_ = 0;
  std::map<int, Loaded> loaded_;
  int nextCallback_ = 1;
};

// Builds scene objects from JSON. Errors (unknown kinds, unknown fields, wrong
// types, bad references) are logged naming the file and the object, and the rest
// loads.
class SceneLoader {
 public:
  explicit SceneLoader(World& world) : world_(world) {}
  // Creates the objects of a scene document under no parent; returns the roots.
  std::vector<SceneObject*> instantiateScene(const Json& doc, const std::string& source, int sceneHandle);
  // Creates one object (with children) from a template document.
  // beforeAwake runs once the object exists with its fields set, before any
  // component of it awakes (instantiation places the object there).
  SceneObject* instantiateTemplate(const Json& doc, const std::string& source, SceneObject* parent,
                                   int sceneHandle,
                                   const std::function<void(SceneObject*)>& beforeAwake = {});

 private:
  SceneObject* build(const Json& node, SceneObject* parent, LoadContext& ctx, int sceneHandle,
                     std::vector<Component*>& created, int depth);
  void finish(LoadContext& ctx, std::vector<Component*>& created);
  World& world_;
};

}  // namespace qv

/*
 * Loads scenes and templates from JSON and builds their objects in the world. A requested load
 * waits in pending_ until performPendingLoad; loadNow reads and checks the file before it unloads
 * the old scene, so a failed load leaves that one running. The loader works in two passes: build
 * creates objects and attaches sleeping components with their fields set, then finish runs
 * deferred steps, logs the gathered errors and awakes the components. The created list and the
 * LoadContext carry the results from the first pass to the second.
 */
#include "engine/core/scenes.h"

#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/platform/json_read.h"

namespace qv {

namespace {
// Limits children and nested templates together, counted from depth 0 at the root. It also ends
// the recursion of a template that names itself.
constexpr int kMaxDepth = 64;
// 64 shifted by 20 bits is 67108864 bytes, or 64 MiB.
constexpr size_t kMaxSceneBytes = 64u << 20;
}  // namespace

// ---------------------------------------------------------------- list

int Scenes::indexOf(const std::string& name) const {
  // With duplicate names the first entry wins.
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].name == name) return int(i);
  return -1;
}

bool Scenes::load(int index) {
  if (index < 0 || index >= int(list_.size())) {
    world_.log().error("Scene " + std::to_string(index) + " is not in the scene list");
    return false;
  }
  // Only one request is kept: a later call before the next frame replaces it.
  pending_ = index;
  return true;
}

bool Scenes::load(const std::string& name) {
  int i = indexOf(name);
  if (i < 0) {
    world_.log().error("Scene \"" + name + "\" is not in the scene list");
    return false;
  }
  return load(i);
}

// Ids count up from 1 and are not handed out again, so an old id cannot remove a newer callback.
int Scenes::onLoaded(Loaded callback) {
  int id = nextCallback_++;
  loaded_[id] = std::move(callback);
  return id;
}

void Scenes::removeOnLoaded(int id) { loaded_.erase(id); }

void Scenes::performPendingLoad() {
  if (!pending_) return;
  int index = *pending_;
  // Cleared before loading, so a load requested by an awake() or a callback during loadNow stays
  // pending for the next frame.
  pending_.reset();
  loadNow(index);
}

bool Scenes::loadNow(int index) {
  // Checked again because the list may have been replaced since the request, and because loadNow
  // is also called directly.
  if (index < 0 || index >= int(list_.size())) {
    world_.log().error("Scene " + std::to_string(index) + " is not in the scene list");
    return false;
  }
  const SceneInfo& info = list_[size_t(index)];
  std::string path = world_.assetsFolder() + "/" + info.file;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    world_.log().error("Scene \"" + info.name + "\" could not be loaded: file " + path + " is missing");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.size() > kMaxSceneBytes) {
    world_.log().error("Scene \"" + info.name + "\" could not be loaded: file is too large");
    return false;
  }
  Json doc = parseJson(text);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    world_.log().error("Scene \"" + info.name + "\" could not be loaded: " + path +
                       " is not a scene (a JSON object with an \"objects\" array)");
    return false;
  }
  world_.unloadSceneObjects();
  // Handle, index and name change before the objects are built, so code running in awake() sees
  // the new scene, and objects it creates without a parent get the new handle.
  ++activeHandle_;
  activeIndex_ = index;
  activeName_ = info.name;
  SceneLoader(world_).instantiateScene(doc, info.file, activeHandle_);
  world_.log().info("Loaded scene " + info.name);
  // Copied first, since a callback may add or remove others. One removed during this round is
  // still called; one added waits for the next load.
  std::vector<Loaded> callbacks;
  for (auto& [id, cb] : loaded_) callbacks.push_back(cb);
  for (auto& cb : callbacks) cb(info.name, index);
  return true;
}

// ---------------------------------------------------------------- loader

SceneObject* SceneLoader::build(const Json& node, SceneObject* parent, LoadContext& ctx, int sceneHandle,
                                std::vector<Component*>& created, int depth) {
  if (!node.is_object()) {
    ctx.error("an object entry is not a JSON object");
    return nullptr;
  }
  if (depth > kMaxDepth) {
    ctx.error("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return nullptr;
  }
  std::string name = node.value("name", std::string("GameObject"));
  if (node.contains("name") && !node["name"].is_string()) {
    ctx.error("an object's \"name\" is not a string");
    name = "GameObject";
  }

  SceneObject* o = nullptr;
  // The template is built first and this entry is applied on top, so components and children
  // listed here are added to those of the template. Nested templates share ctx and created, which
  // leaves awaking to the one finish call.
  if (node.contains("template")) {
    const Json& t = node["template"];
    const Json* doc = t.is_string() ? world_.templateDocument(t.get<std::string>()) : nullptr;
    if (!doc) {
      ctx.error("object \"" + name + "\" names a template that cannot be loaded");
    } else {
      o = build(*doc, parent, ctx, sceneHandle, created, depth + 1);
      // Without a "name" in the entry the object keeps the name its template gave it.
      if (o && node.contains("name")) o->setName(name);
    }
  }
  if (!o) {
    // Also reached when the template failed: a plain object takes its place, so the entry's other
    // fields and its children still load.
    o = world_.createObject(name, parent);
  }
  o->scene_ = sceneHandle;
  // Drops an inactive flag that came from the template; only this entry's "active" counts.
  o->active_ = true;
  o->refreshHierarchyActive();

  // Returns true only when the key is present and readable, so a missing or wrong value leaves the
  // object's current one, which may come from the template. The type of out selects the codec.
  auto readVec = [&](const char* key, auto& out) {
    if (!node.contains(key)) return false;
    using T = std::decay_t<decltype(out)>;
    if (!FieldCodec<T>::read(node[key], out, ctx)) {
      ctx.error("object \"" + name + "\": \"" + key + "\" has a value of the wrong type");
      return false;
    }
    return true;
  };
  Vec3 v;
  if (readVec("position", v)) o->setLocalPosition(v);
  Quat q;
  if (readVec("rotation", q)) o->setLocalRotation(q);
  if (readVec("scale", v)) o->setLocalScale(v);
  if (node.contains("tag")) {
    if (node["tag"].is_string()) o->setTag(node["tag"].get<std::string>());
    else ctx.error("object \"" + name + "\": \"tag\" is not a string");
  }
  if (node.contains("layer")) {
    if (node["layer"].is_number_integer() && node["layer"].get<int>() >= 0 && node["layer"].get<int>() < 32)
      o->setLayer(node["layer"].get<int>());
    else ctx.error("object \"" + name + "\": \"layer\" is not a layer number 0..31");
  }

  if (node.contains("components")) {
    const Json& comps = node["components"];
    if (!comps.is_array()) {
      ctx.error("object \"" + name + "\": \"components\" is not an array");
    } else {
      for (const Json& cj : comps) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
          ctx.error("object \"" + name + "\": a component entry has no \"type\"");
          continue;
        }
        std::string type = cj["type"].get<std::string>();
        auto comp = world_.registry().create(type);
        if (!comp) {
          ctx.error("object \"" + name + "\": unknown component \"" + type + "\"");
          continue;
        }
        // Attached without awaking, because its fields are not set yet and other objects of the
        // load may not exist.
        Component* c = o->attach(std::move(comp), false);
        created.push_back(c);
        for (auto& [key, value] : cj.items()) {
          if (key == "type") continue;
          if (key == "enabled") {
            // Written directly, which avoids the enable callbacks; awakeComponent reads the flag
            // later.
            if (value.is_boolean()) c->enabled_ = value.get<bool>();
            else ctx.error("object \"" + name + "\": \"enabled\" of \"" + type + "\" is not a boolean");
            continue;
          }
          // Set only for the duration of setField, so field readers can tell which object they are
          // filling.
          ctx.owner = o;
          std::string err = world_.registry().setField(*c, type, key, value, ctx);
          ctx.owner = nullptr;
          if (!err.empty()) ctx.error("object \"" + name + "\": " + err);
        }
      }
    }
  }

  if (node.contains("children")) {
    const Json& ch = node["children"];
    if (!ch.is_array()) ctx.error("object \"" + name + "\": \"children\" is not an array");
    else
      for (const Json& c : ch) build(c, o, ctx, sceneHandle, created, depth + 1);
  }
  // Inactive objects keep their components asleep until activated.
  if (node.contains("active")) {
    if (node["active"].is_boolean()) {
      // Bypasses setActive and its callbacks. The refresh carries the flag down to the children
      // built above, and finish then leaves their components asleep.
      o->active_ = node["active"].get<bool>();
      o->refreshHierarchyActive();
    }
    else ctx.error("object \"" + name + "\": \"active\" is not a boolean");
  }
  return o;
}

void SceneLoader::finish(LoadContext& ctx, std::vector<Component*>& created) {
  // Runs once all objects of the load exist, and before the errors are logged so that errors from
  // these steps are included.
  for (size_t i = 0; i < ctx.deferred_.size(); ++i) ctx.deferred_[i](ctx);
  for (auto& e : ctx.errors_) world_.log().error("Scene data " + ctx.source + ": " + e);
  // Refs, because onFieldsLoaded or awake() of one component may destroy another in the list.
  std::vector<Ref<Component>> refs(created.begin(), created.end());
  for (auto& r : refs)
    if (Component* c = r.get()) c->onFieldsLoaded();
  // Every object of the load exists before the first awakes.
  for (auto& r : refs)
    if (Component* c = r.get()) world_.awakeComponent(c);
}

std::vector<SceneObject*> SceneLoader::instantiateScene(const Json& doc, const std::string& source,
                                                        int sceneHandle) {
  LoadContext ctx;
  ctx.source = source;
  std::vector<Component*> created;
  // The document must hold an "objects" array, as loadNow checks: reading a missing key of a const
  // Json is not allowed. Entries that build rejects are left out of the roots.
  for (const Json& node : doc["objects"])
    if (SceneObject* o = build(node, nullptr, ctx, sceneHandle, created, 0)) ctx.roots.push_back(o);
  finish(ctx, created);
  return ctx.roots;
}

SceneObject* SceneLoader::instantiateTemplate(const Json& doc, const std::string& source, SceneObject* parent,
                                              int sceneHandle,
                                              const std::function<void(SceneObject*)>& beforeAwake) {
  LoadContext ctx;
  ctx.source = source;
  std::vector<Component*> created;
  SceneObject* o = build(doc, parent, ctx, sceneHandle, created, 0);
  if (!o) {
    // finish does not run on this path, so the errors have to be logged here.
    for (auto& e : ctx.errors_) world_.log().error("Template " + source + ": " + e);
    return nullptr;
  }
  ctx.roots.push_back(o);
  // Placed between build and finish so that a name or position set here is in effect before the
  // deferred steps and the first awake().
  if (beforeAwake) beforeAwake(o);
  finish(ctx, created);
  return o;
}

}  // namespace qv

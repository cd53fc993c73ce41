/*
 * Creates components by kind name, fills their fields from JSON through the setters stored for
 * that kind, and finds scene objects by path. Reference fields only queue a step in the
 * LoadContext while being read; resolve serves those steps later, once the objects they name
 * exist. Unknown names and wrong types come back as null, false or an error text.
 */
#include "engine/core/registry.h"

#include "engine/math/math.h"

namespace qv {

// The caller's buffer must hold maxCount floats; count is set only on success, though a bad
// element can leave earlier ones written.
bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t& count) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  count = j.size();
  return true;
}

bool FieldCodec<Quat>::read(const Json& j, Quat& v, LoadContext&) {
  float f[4];
  size_t n;
  if (!readFloats(j, f, 3, 4, n)) return false;
  v = n == 3 ? euler(f[0], f[1], f[2]) : normalized(Quat(f[0], f[1], f[2], f[3]));
  return true;
}

SceneObject* LoadContext::resolve(const std::string& path, SceneObject* from) const {
  if (path.empty()) return nullptr;
  if (path == "." || path == ".." || path.starts_with("./") || path.starts_with("../")) {
    SceneObject* at = from;
    size_t start = 0;
    // "../Back/Text" goes to the parent, then its child Back, then Text; a missing step ends the
    // walk with null, and empty parts from doubled or trailing slashes are skipped.
    while (at && start <= path.size()) {
      size_t slash = path.find('/', start);
      std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part == "..") at = at->parent();
      else if (!part.empty() && part != ".") at = at->findChild(part);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return at;
  }
  if (path[0] == '#') {
    std::string name = path.substr(1);
    // Pushing in reverse makes the stack visit objects depth first in scene order, so the first of
    // several equal names wins.
    std::vector<SceneObject*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      if (o->name() == name) return o;
      auto& ch = o->children();
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
  }
  size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  for (SceneObject* r : roots)
    if (r->name() == first) {
      if (slash == std::string::npos) return r;
      // Roots may share a name, so a failed lookup under one moves on to the next.
      if (SceneObject* hit = r->findChild(path.substr(slash + 1))) return hit;
    }
  return nullptr;
}

std::unique_ptr<Component> ComponentRegistry::create(const std::string& name) const {
  auto it = kinds_.find(name);
  if (it == kinds_.end()) return nullptr;
  auto c = it->second.factory();
  c->typeName_ = name;
  return c;
}

std::string ComponentRegistry::setField(Component& c, const std::string& kind, const std::string& field,
                                        const Json& value, LoadContext& ctx) const {
  auto it = kinds_.find(kind);
  if (it == kinds_.end()) return "unknown component \"" + kind + "\"";
  auto f = it->second.fields.find(field);
  if (f == it->second.fields.end()) return "unknown field \"" + field + "\" of component \"" + kind + "\"";
  // The setter casts c to the kind's class unchecked, so c must really be of that kind.
  if (!f->second(c, value, ctx))
    return "field \"" + field + "\" of component \"" + kind + "\" has a value of the wrong type";
  return "";
}

std::vector<std::string> ComponentRegistry::kindNames() const {
  std::vector<std::string> out;
  for (auto& [k, _] : kinds_) out.push_back(k);
  return out;
}

}  // namespace qv

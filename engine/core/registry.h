#pragma once
// The component registry: component kinds by name, with their fields by name, so
// that scenes and templates written as JSON become scene objects and components.
//
//   registry.add<Waypoint>("Waypoint")
//       .field("warteZeit", &Waypoint::warteZeit)
//       .field("waypointObject", &Waypoint::waypointObject);   // Ref<SceneObject>
//
// Field values: bool, integers, enums (as numbers), float, double, string, Vec2,
// Vec3, Quat (Euler degrees [x, y, z] or [x, y, z, w]), Color ([r, g, b] or
// [r, g, b, a]), arrays of those, and references: Ref<SceneObject> or Ref<T> of a
// component kind, written as a path ("GameManager/Spawn1") from the scene root,
// "#" and a name to find anywhere in the scene, or a path from the object that
// holds the field ("./Label", "../Back/Text": "." is that object, ".." its
// parent), so a template means its own parts wherever it is placed.
// References resolve after the whole scene or template has been created.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/types.h"

namespace qv {

using Json = nlohmann::json;

// Collects what a load needs after all objects exist.
class LoadContext {
 public:
  // Resolves "a/b" from the loaded roots, "#name" anywhere in them, or a
  // path starting with "./" or "../" from `from`.
  SceneObject* resolve(const std::string& path, SceneObject* from = nullptr) const;
  void defer(std::function<void(LoadContext&)> step) { deferred_.push_back(std::move(step)); }
  void error(const std::string& text) { errors_.push_back(text); }

  std::vector<SceneObject*> roots;
  std::vector<std::function<void(LoadContext&)>> deferred_;
  std::vector<std::string> errors_;
  std::string source;  // file name, for error lines
  SceneObject* owner = nullptr;  // the object whose component's fields are being read
};

template <class F, class = void>
struct FieldCodec;  // read(const Json&, F&, LoadContext&) -> bool

template <>
struct FieldCodec<bool> {
  static bool read(const Json& j, bool& v, LoadContext&) {
    if (!j.is_boolean()) return false;
    v = j.get<bool>();
    return true;
  }
};
template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_integral_v<F> && !std::is_same_v<F, bool>>> {
  static bool read(const Json& j, F& v, LoadContext&) {
    if (!j.is_number_integer()) return false;
    v = j.get<F>();
    return true;
  }
};
template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_enum_v<F>>> {
  static bool read(const Json& j, F& v, LoadContext&) {
    if (!j.is_number_integer()) return false;
    v = static_cast<F>(j.get<int>());
    return true;
  }
};
template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static bool read(const Json& j, F& v, LoadContext&) {
    if (!j.is_number()) return false;
    v = j.get<F>();
    return true;
  }
};
template <>
struct FieldCodec<std::string> {
  static bool read(const Json& j, std::string& v, LoadContext&) {
    if (!j.is_string()) return false;
    v = j.get<std::string>();
    return true;
  }
};
bool readFloats(const Json& j, float* out, size_t minCount, size_t maxCount, size_t& count);
template <>
struct FieldCodec<Vec2> {
  static bool read(const Json& j, Vec2& v, LoadContext&) {
    float f[2]; size_t n;
    if (!readFloats(j, f, 2, 2, n)) return false;
    v = {f[0], f[1]};
    return true;
  }
};
template <>
struct FieldCodec<Vec3> {
  static bool read(const Json& j, Vec3& v, LoadContext&) {
    float f[3]; size_t n;
    if (!readFloats(j, f, 3, 3, n)) return false;
    v = {f[0], f[1], f[2]};
    return true;
  }
};
template <>
struct FieldCodec<Quat> {
  static bool read(const Json& j, Quat& v, LoadContext&);
};
template <>
struct FieldCodec<Color> {
  static bool read(const Json& j, Color& v, LoadContext&) {
    float f[4] = {0, 0, 0, 1}; size_t n;
    if (!readFloats(j, f, 3, 4, n)) return false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
  }
};
template <class E>
struct FieldCodec<std::vector<E>> {
  static bool read(const Json& j, std::vector<E>& v, LoadContext& ctx) {
    if (!j.is_array()) return false;
    std::vector<E> out(j.size());
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<E>::read(j[i], out[i], ctx)) return false;
    v = std::move(out);
    return true;
  }
};
template <class T>
struct FieldCodec<Ref<T>> {
  static bool read(const Json& j, Ref<T>& v, LoadContext& ctx) {
    if (j.is_null()) { v.reset(); return true; }
    if (!j.is_string()) return false;
    std::string path = j.get<std::string>();
    Ref<T>* target = &v;
    SceneObject* from = ctx.owner;
    // The field lives in a component that exists until the load ends.
    ctx.defer([target, path, from](LoadContext& c) {
      SceneObject* o = c.resolve(path, from);
      if (!o) { c.error("reference \"" + path + "\" names no object"); return; }
      if constexpr (std::is_same_v<T, SceneObject>) {
        *target = o;
      } else {
        T* comp = o->getComponent<T>();
        if (!comp) { c.error("object \"" + path + "\" has no component of the referenced kind"); return; }
        *target = comp;
      }
    });
    return true;
  }
};

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  // false: the value had the wrong type.
  using FieldSetter = std::function<bool(Component&, const Json&, LoadContext&)>;

  template <class T>
  class Kind {
   public:
    Kind(ComponentRegistry& r, std::string name) : registry_(r), name_(std::move(name)) {}
    template <class F>
    Kind& field(const std::string& fieldName, F T::*member) {
      registry_.kinds_[name_].fields[fieldName] = [member](Component& c, const Json& j, LoadContext& ctx) {
        return FieldCodec<F>::read(j, static_cast<T&>(c).*member, ctx);
      };
      return *this;
    }
    // A field with its own reading code.
    Kind& custom(const std::string& fieldName, std::function<bool(T&, const Json&, LoadContext&)> read) {
      registry_.kinds_[name_].fields[fieldName] = [read](Component& c, const Json& j, LoadContext& ctx) {
        return read(static_cast<T&>(c), j, ctx);
      };
      return *this;
    }
   private:
    ComponentRegistry& registry_;
    std::string name_;
  };

  template <class T>
  Kind<T> add(const std::string& name) {
    kinds_[name].factory = [] { return std::unique_ptr<Component>(Component::make<T>()); };
    return Kind<T>(*this, name);
  }
  bool has(const std::string& name) const { return kinds_.count(name) != 0; }
  std::unique_ptr<Component> create(const std::string& name) const;
  // Sets one field; returns "" or an error text naming kind and field.
  std::string setField(Component& c, const std::string& kind, const std::string& field,
                       const Json& value, LoadContext& ctx) const;
  std::vector<std::string> kindNames() const;

 private:
  struct Entry {
    Factory factory;
    std::map<std::string, FieldSetter> fields;
  };
  std::map<std::string, Entry> kinds_;
};

}  // namespace qv

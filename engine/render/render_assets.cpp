/*
 * Turns the entries of a world's JSON library into textures, sprites and materials by name,
 * building each one when it is first asked for. Every lookup first makes sure the library has been
 * loaded, then tries the finished assets, then the stored description, and keeps what it builds.
 * Sprites pull in their texture and materials pull in their texture and base material through the
 * same lookups, so one request can build several assets. Descriptions that fail are recorded in a
 * shared table, which stops them from being built and reported again on each request. Assets added
 * by code go straight into the finished tables and so take precedence over descriptions of the
 * same name.
 */
#include "engine/render/render_assets.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/platform/json_read.h"
#include "engine/render/texture_gen.h"

namespace qv {

namespace {
// 8 MiB, that is 8,388,608 bytes; a file of exactly this size still passes.
constexpr size_t kMaxLibraryBytes = 8u << 20;
constexpr int kMaxBaseDepth = 8;

// The finite check comes after the conversion to float: a number such as 1e39 is valid in JSON but
// beyond a float's range. As out is already written by then, callers must ignore it on false.
bool readVec2(const Json& j, Vec2& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// Alpha defaults to 1, so [1, 0.5, 0] reads as opaque. On false, out is left untouched.
bool readColor(const Json& j, Color& out) {
  if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
  float f[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    f[i] = j[i].get<float>();
  }
  out = Color(f[0], f[1], f[2], f[3]);
  return true;
}
}  // namespace

RenderAssets::RenderAssets(World& world) : world_(world) {}

RenderAssets& RenderAssets::of(World& world) { return world.state<RenderAssets>(); }

void RenderAssets::loadLibrary() {
  if (loaded_) return;
  // Set before the file is read, so a missing or bad library is reported once and not opened again
  // on every lookup.
  loaded_ = true;
  std::string path = world_.assetsFolder() + "/render/library.json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    world_.log().warning("The render library " + path + " is missing; only built-in assets exist");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.size() > kMaxLibraryBytes) {
    world_.log().error("The render library " + path + " is too large");
    return;
  }
  Json doc = parseJson(text);
  if (doc.is_discarded() || !doc.is_object()) {
    world_.log().error("The render library " + path + " is not a JSON object");
    return;
  }
  // An absent section is simply empty. One of the wrong type is logged and skipped, while the
  // other sections still load.
  auto section = [&](const char* key, std::map<std::string, Json>& into) {
    if (!doc.contains(key)) return;
    if (!doc[key].is_object()) {
      world_.log().error(std::string("The render library's \"") + key + "\" is not a JSON object");
      return;
    }
    for (auto& [name, entry] : doc[key].items()) into[name] = entry;
  };
  section("textures", textureRecipes_);
  section("sprites", spriteEntries_);
  section("materials", materialEntries_);
}

std::shared_ptr<const Texture> RenderAssets::texture(const std::string& name) {
  loadLibrary();
  // Finished textures come before the failure check, so one added by code is found even if the
  // recipe of that name failed earlier.
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  auto recipe = textureRecipes_.find(name);
  if (recipe == textureRecipes_.end() || failed_.count(name)) return nullptr;
  auto t = std::make_shared<Texture>();
  std::string error;
  if (!texgen::fromRecipe(name, recipe->second, *t, error)) {
    failed_[name] = true;
    world_.log().error("Texture \"" + name + "\" of the render library: " + error);
    return nullptr;
  }
  textures_[name] = t;
  return t;
}

// Builds nothing: a name whose recipe turns out to fail still counts here, although texture()
// returns null for it.
bool RenderAssets::hasTexture(const std::string& name) {
  loadLibrary();
  return textures_.count(name) || textureRecipes_.count(name);
}

std::shared_ptr<const Sprite> RenderAssets::sprite(const std::string& name) {
  loadLibrary();
  if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
  // The prefix keeps a sprite's failure apart from that of a texture with the same name, which is
  // recorded under the bare name.
  if (failed_.count("sprite:" + name)) return nullptr;
  auto entry = spriteEntries_.find(name);
  if (entry == spriteEntries_.end()) {
    // Every texture is a sprite of its own name.
    auto t = texture(name);
    // Not recorded as a failure, so a texture added later under this name can still become a
    // sprite.
    if (!t) return nullptr;
    auto s = Sprite::whole(t);
    sprites_[name] = s;
    return s;
  }
  // After a failure the description is not tried again; only addSprite can still supply this name.
  auto fail = [&](const std::string& why) -> std::shared_ptr<const Sprite> {
    failed_["sprite:" + name] = true;
    world_.log().error("Sprite \"" + name + "\" of the render library: " + why);
    return nullptr;
  };
  const Json& j = entry->second;
  // The order of the tests matters: j is const, and indexing a const JSON object needs a key that
  // exists.
  if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string())
    return fail("needs a \"texture\" name");
  auto t = texture(j["texture"].get<std::string>());
  if (!t) return fail("texture \"" + j["texture"].get<std::string>() + "\" does not exist");
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->texture = t;
  // Without a "rect" the sprite covers the whole texture.
  s->width = t->width();
  s->height = t->height();
  if (j.contains("rect")) {
    const Json& r = j["rect"];
    if (!r.is_array() || r.size() != 4) return fail("\"rect\" must be [x, y, width, height]");
    for (const auto& v : r)
      if (!v.is_number_integer()) return fail("\"rect\" must hold whole numbers");
    s->x = r[0].get<int>();
    s->y = r[1].get<int>();
    s->width = r[2].get<int>();
    s->height = r[3].get<int>();
    if (s->x < 0 || s->y < 0 || s->width <= 0 || s->height <= 0 || s->x + s->width > t->width() ||
        s->y + s->height > t->height())
      return fail("\"rect\" lies outside its texture");
  }
  if (j.contains("pivot") && !readVec2(j["pivot"], s->pivot)) return fail("\"pivot\" must be [x, y]");
  if (j.contains("pixelsPerUnit")) {
    // Tested as a float, so a tiny value that rounds to 0, such as 1e-50, is refused too.
    if (!j["pixelsPerUnit"].is_number() || !(j["pixelsPerUnit"].get<float>() > 0))
      return fail("\"pixelsPerUnit\" must be a positive number");
    s->pixelsPerUnit = j["pixelsPerUnit"].get<float>();
  }
  sprites_[name] = s;
  return s;
}

std::shared_ptr<Material> RenderAssets::material(const std::string& name) {
  loadLibrary();
  if (auto it = materials_.find(name); it != materials_.end()) return it->second;
  auto entry = materialEntries_.find(name);
  if (entry == materialEntries_.end() || failed_.count("material:" + name)) return nullptr;
  auto m = std::make_shared<Material>(name);
  std::string error;
  if (!readMaterial(entry->second, *m, error)) {
    failed_["material:" + name] = true;
    world_.log().error("Material \"" + name + "\" of the render library: " + error);
    return nullptr;
  }
  m->name = name;
  materials_[name] = m;
  return m;
}

// As with hasTexture, a description is enough; it may still fail to build.
bool RenderAssets::hasMaterial(const std::string& name) {
  loadLibrary();
  return materials_.count(name) || materialEntries_.count(name);
}

void RenderAssets::addTexture(std::shared_ptr<const Texture> t) {
  if (!t) return;
  loadLibrary();
  sprites_.erase(t->name);  // a whole-texture sprite made from an older texture
  // The move is only a cast until the assignment runs, so t->name is still readable as the key.
  textures_[t->name] = std::move(t);
}

void RenderAssets::addSprite(std::shared_ptr<const Sprite> s) {
  if (!s) return;
  loadLibrary();
  sprites_[s->name] = std::move(s);
}

void RenderAssets::addMaterial(std::shared_ptr<Material> m) {
  if (!m) return;
  loadLibrary();
  materials_[m->name] = std::move(m);
}

// Fields are written into out as they are read, so on false it may be half changed and should be
// discarded.
bool RenderAssets::readMaterial(const Json& j, Material& out, std::string& error) {
  if (!j.is_object()) {
    error = "a material must be a JSON object";
    return false;
  }
  // The base is applied before the other fields wherever it stands in the object, so they override
  // it. With a base scale of [4, 4], a description giving [2, 2] ends with [2, 2] and keeps the
  // base's offset.
  if (j.contains("base")) {
    if (!j["base"].is_string()) {
      error = "\"base\" must be a material name";
      return false;
    }
    std::string base = j["base"].get<std::string>();
    // The depth counts the base lookups in progress, so eight links pass and a ninth fails. In a
    // loop such as A, B, A the error travels back up and both materials are recorded as failed. A
    // base that is already built is returned at once and adds no further depth.
    if (materialDepth_ >= kMaxBaseDepth) {
      error = "\"base\" materials nest too deep (a loop?)";
      return false;
    }
    ++materialDepth_;
    auto b = material(base);
    --materialDepth_;
    if (!b) {
      error = "base material \"" + base + "\" does not exist";
      return false;
    }
    std::string keepName = out.name;
    // Copies the base's properties and keywords, so later changes to out leave the shared base
    // alone. Anything the caller had set in out, except its name, is replaced.
    out = *b;
    out.name = keepName;
  }
  for (auto& [key, v] : j.items()) {
    if (key == "base") continue;
    if (key == "shader") {
      // The comma operator stores the message and then returns false; the same form is used below.
      if (!v.is_string()) return error = "\"shader\" must be a name", false;
      out.shader = v.get<std::string>();
    } else if (key == "mainTexture") {
      if (!v.is_string()) return error = "\"mainTexture\" must be a texture name", false;
      auto t = texture(v.get<std::string>());
      if (!t) return error = "texture \"" + v.get<std::string>() + "\" does not exist", false;
      // Sets only the texture of the slot, so scale and offset survive whichever key comes first.
      out.setMainTexture(t);
    } else if (key == "mainTextureScale" || key == "mainTextureOffset") {
      Vec2 value;
      if (!readVec2(v, value)) return error = "\"" + key + "\" must be [x, y]", false;
      if (key == "mainTextureScale") out.setTextureScale(Material::mainTex, value);
      else out.setTextureOffset(Material::mainTex, value);
    } else if (key == "color" || key == "emissionColor" || key == "outlineColor") {
      Color c;
      if (!readColor(v, c)) return error = "\"" + key + "\" must be [r, g, b] or [r, g, b, a]", false;
      const char* property = key == "color"           ? Material::colorProperty
                             : key == "emissionColor" ? Material::emissionColorProperty
                                                      : Material::outlineColorProperty;
      out.setColor(property, c);
    } else if (key == "keywords") {
      if (!v.is_array()) return error = "\"keywords\" must be an array of names", false;
      for (const auto& k : v) {
        if (!k.is_string()) return error = "\"keywords\" must be an array of names", false;
        // Keywords are only added: a description cannot switch off one that its base enabled.
        out.enableKeyword(k.get<std::string>());
      }
    } else if (key == "floats") {
      if (!v.is_object()) return error = "\"floats\" must map property names to numbers", false;
      for (auto& [p, f] : v.items()) {
        if (!f.is_number()) return error = "\"floats\" must map property names to numbers", false;
        out.setFloat(p, f.get<float>());
      }
    } else {
      // Unknown keys are errors, so a misspelt field is reported instead of being silently
      // ignored.
      error = "unknown material field \"" + key + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace qv

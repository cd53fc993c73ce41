#pragma once
// A material: the shader's inputs by property name, with keywords. Renderers
// share material assets; a renderer that changes its material works on a copy
// of its own (Renderer::material), so other bodies keep theirs.
//
// Well-known properties: "_MainTex" (main texture with scale and offset),
// "_Color", "_EmissionColor" (used while the "_EMISSION" keyword is on) and
// "_OutlineColor" (the highlight outline).
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/math/types.h"
#include "engine/render/texture.h"

namespace qv {

class Material {
 public:
  static constexpr const char* mainTex = "_MainTex";
  static constexpr const char* colorProperty = "_Color";
  static constexpr const char* emissionColorProperty = "_EmissionColor";
  static constexpr const char* outlineColorProperty = "_OutlineColor";
  static constexpr const char* emissionKeyword = "_EMISSION";

  struct TextureSlot {
    std::shared_ptr<const Texture> texture;
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
  };

  Material();
  explicit Material(std::string name, std::string shader = "Standard");

  std::string name;
  std::string shader = "Standard";

  // ---- the well-known properties ----
  std::shared_ptr<const Texture> mainTexture() const { return texture(mainTex); }
  void setMainTexture(std::shared_ptr<const Texture> t) { setTexture(mainTex, std::move(t)); }
  Vec2 mainTextureScale() const { return textureScale(mainTex); }
  Vec2 mainTextureOffset() const { return textureOffset(mainTex); }
  Color color() const { return getColor(colorProperty); }
  void setColor(Color c) { setColor(colorProperty, c); }
  Color emissionColor() const { return getColor(emissionColorProperty); }
  Color outlineColor() const { return getColor(outlineColorProperty); }

  // ---- by name; unset names read as black, no texture, scale 1, offset 0 ----
  void setColor(const std::string& property, Color c) { colors_[property] = c; }
  Color getColor(const std::string& property) const;
  bool hasColor(const std::string& property) const { return colors_.count(property) != 0; }
  void setFloat(const std::string& property, float v) { floats_[property] = v; }
  float getFloat(const std::string& property) const;
  void setTexture(const std::string& property, std::shared_ptr<const Texture> t) { textures_[property].texture = std::move(t); }
  std::shared_ptr<const Texture> texture(const std::string& property) const;
  void setTextureScale(const std::string& property, Vec2 s) { textures_[property].scale = s; }
  void setTextureOffset(const std::string& property, Vec2 o) { textures_[property].offset = o; }
  Vec2 textureScale(const std::string& property) const;
  Vec2 textureOffset(const std::string& property) const;

  void enableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
  void disableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool isKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
  const std::set<std::string>& keywords() const { return keywords_; }

  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, TextureSlot>& textures() const { return textures_; }

 private:
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, TextureSlot> textures_;
  std::set<std::string> keywords_;
};

}  // namespace qv

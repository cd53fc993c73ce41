/*
 * Looks up a material's colours, numbers and texture slots by property name, with a fixed fallback
 * for names that have no entry, and gives new materials their starting colours.
 */
#include "engine/render/material.h"

namespace qv {

Material::Material() : Material("Material") {}

Material::Material(std::string name_, std::string shader_) : name(std::move(name_)), shader(std::move(shader_)) {
  // With these entries hasColor is true for the three names from the start, and main and outline
  // colours read white where getColor's fallback would be black.
  colors_[colorProperty] = Color::white();
  colors_[emissionColorProperty] = Color::black();
  colors_[outlineColorProperty] = Color::white();
}

Color Material::getColor(const std::string& property) const {
  auto it = colors_.find(property);
  return it == colors_.end() ? Color::black() : it->second;
}

float Material::getFloat(const std::string& property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

std::shared_ptr<const Texture> Material::texture(const std::string& property) const {
  auto it = textures_.find(property);
  // Null also comes back when only a scale or offset was set, as that creates a slot without a
  // texture.
  return it == textures_.end() ? nullptr : it->second.texture;
}

Vec2 Material::textureScale(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? Vec2{1, 1} : it->second.scale;
}

Vec2 Material::textureOffset(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? Vec2{0, 0} : it->second.offset;
}

}  // namespace qv

#pragma once
// A world's textures, sprites and shared materials by name. The assets folder's
// "render/library.json" describes them:
//
//   { "textures":  { "FloorPanels": { "generator": "checker", ... } },   // texgen recipes
//     "sprites":   { "ButtonInteract": { "texture": "Icons", "rect": [x, y, w, h],
//                                        "pivot": [0.5, 0.5] } },
//     "materials": { "Floor": { "shader": "Standard", "mainTexture": "FloorPanels",
//                               "mainTextureScale": [4, 4], "color": [1, 1, 1],
//                               "emissionColor": [0, 0, 0], "outlineColor": [1, 1, 0],
//                               "keywords": ["_EMISSION"] } } }
//
// Textures are generated on first use; code may add its own (the crew's
// portraits). Every texture also serves as a sprite of its own name.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace qv {

class World;

class RenderAssets {
 public:
  explicit RenderAssets(World& world);
  static RenderAssets& of(World& world);

  // Null for an unknown name or a recipe that fails (logged once).
  std::shared_ptr<const Texture> texture(const std::string& name);
  std::shared_ptr<const Sprite> sprite(const std::string& name);
  // The shared asset; changing it changes every renderer that shares it.
  std::shared_ptr<Material> material(const std::string& name);

  void addTexture(std::shared_ptr<const Texture> texture);
  void addSprite(std::shared_ptr<const Sprite> sprite);
  void addMaterial(std::shared_ptr<Material> material);
  bool hasTexture(const std::string& name);
  bool hasMaterial(const std::string& name);

  // Reads a material description (the form of the library's "materials"
  // entries; "base" names a library material to start from). False with the
  // reason for bad data.
  bool readMaterial(const nlohmann::json& j, Material& out, std::string& error);

 private:
  void loadLibrary();

  World& world_;
  bool loaded_ = false;
  std::map<std::string, nlohmann::json> textureRecipes_;
  std::map<std::string, nlohmann::json> spriteEntries_;
  std::map<std::string, nlohmann::json> materialEntries_;
  std::map<std::string, std::shared_ptr<const Texture>> textures_;
  std::map<std::string, std::shared_ptr<const Sprite>> sprites_;
  std::map<std::string, std::shared_ptr<Material>> materials_;
  std::map<std::string, bool> failed_;  // names already reported
  int materialDepth_ = 0;               // guards "base" chains
};

}  // namespace qv

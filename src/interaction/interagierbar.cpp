#include "src/interaction/interagierbar.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/frame_plan.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "src/localization/stringtable.h"

namespace Interaktion {

namespace {
// The outline breathes between its full base colour and this share of it.
constexpr float kFadedShare = 0.4f;
// Game seconds per unit of the triangle wave: one breath in and out takes 4 s.
constexpr float kWaveSpeed = 0.5f;

bool seeThrough(const qv::Material* material) {
  return material && qv::isBlended(qv::shaderKindOf(material->shader));
}
}  // namespace

void Interagierbar::awake() { BuildOutline(); }

std::vector<qv::Ref<qv::MeshRenderer>> BuildOutlineRenderers(qv::SceneObject& object,
                                                             const std::shared_ptr<qv::Material>& material) {
  std::vector<qv::MeshRenderer*> sources = object.getComponentsInChildren<qv::MeshRenderer>();
  std::vector<qv::Ref<qv::MeshRenderer>> outlines(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    qv::MeshRenderer& source = *sources[i];
    // See-through parts, last on a body (the thin strands' cards), get no rim:
    // the shell of a flat card shows as a patch in front of it.
    size_t slots = source.materialCount();
    while (slots > 0 && seeThrough(source.sharedMaterial(slots - 1))) --slots;
    if (slots == 0) continue;
    // A child with no pose of its own sits exactly on the source renderer.
    qv::SceneObject* copy = object.world().createObject("Outline", &source.object());
    copy->setLayer(source.object().layer());
    auto* outline = copy->addComponent<qv::MeshRenderer>();
    outline->mesh = source.mesh;
    for (size_t slot = 0; slot < slots; ++slot) outline->setMaterial(slot, material);
    outline->useReflectionProbes = false;
    outline->useLightProbes = false;
    outline->receiveShadows = false;
    outlines[i] = outline;
  }
  return outlines;
}

void Interagierbar::BuildOutline() {
  if (!outlineMaterial) {
    world().log().warning("Outline missing! " + object().name(), object().name());
    return;
  }
  if (object().getComponentsInChildren<qv::MeshRenderer>().empty()) return;
  highlightMaterial = std::make_shared<qv::Material>(*outlineMaterial);
  outlineRenderers = BuildOutlineRenderers(object(), highlightMaterial);
  isFocused = false;
  UpdateOutline();
}

void Interagierbar::start() { startRoutine(PulseOutline()); }

std::string Interagierbar::GetHinweis(SpielerInterakt&) { return Stringtable::Interaction(world()).DefaultMessage(); }

std::shared_ptr<const qv::Sprite> Interagierbar::GetImageForMobile(SpielerInterakt&) { return nullptr; }

bool Interagierbar::KannInteragieren(SpielerInterakt& player) {
  return !tutorialVerbietet && KannInteragierenInternal(player);
}

void Interagierbar::Focus(bool focus) {
  isFocused = focus;
  UpdateOutline();
}

void Interagierbar::UpdateOutline() {
  if (!highlightMaterial) return;
  bool shown = displayOwnerOutline || isFocused;
  for (auto& renderer : outlineRenderers)
    if (qv::MeshRenderer* r = renderer.get()) r->setEnabled(shown);
}

// Smoothstep eases the triangle wave at both ends. With phase 0, the wave is 0.5 after 1 s, t is
// 0.25 * 2 = 0.5 and the colour is 0.7 of the base; after 2 s it reaches 0.4, and after 4 s it is
// full again.
qv::Color Interagierbar::OutlineColorAt(float gameTime) const {
  float wave = qv::pingPong(phaseOffset_ + kWaveSpeed * gameTime, 1.0f);
  float t = wave * wave * (3 - 2 * wave);
  qv::Color base = isFocused ? qv::Color::green() : neutralColor;
  return base + (base * kFadedShare + base * -1.0f) * t;
}

qv::Routine Interagierbar::PulseOutline() {
  if (!highlightMaterial) co_return;
  // A random start in the wave keeps neighbouring objects from pulsing in step.
  phaseOffset_ = world().random().range(0.0f, 1.0f);
  for (;;) {
    if (displayOwnerOutline || isFocused)
      highlightMaterial->setColor(qv::Material::outlineColorProperty, OutlineColorAt(world().time().time));
    co_await qv::wait::nextFrame();
  }
}

}  // namespace Interaktion

/*
 * Reads the state of a client from its scene objects and widgets, found by name. Display getters
 * go through overlayPart() and shownText(), so a hidden part reads as empty text or no amount. The
 * camera, the overlay and the station's devices are cached in mutable references and looked up
 * again when those no longer serve, which lets const getters be called every frame.
 */
#include "src/autopilot/client_view.h"

#include <charconv>

#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "engine/ui/text.h"
#include "src/core/local_player.h"

namespace {

// Names of the station's parts as they stand in its scene data.
constexpr const char* kOverlay = "Canvas Overlay";
constexpr const char* kDevices = "Interaktion";
constexpr const char* kCrewSpots = "Waypoints";
constexpr const char* kCamera = "FirstPersonCharacter";
constexpr const char* kBody = "Koerper";
// A terminal has a screen, a transmitter a mast.
constexpr const char* kTerminalScreen = "Bildschirm";
constexpr const char* kTransmitterMast = "Mast";

// Depth first; an object with children only groups spots and adds none of its own. A root without
// children yields its own position.
void collectLeaves(qv::SceneObject* o, std::vector<qv::Vec3>& out) {
  if (o->childCount() == 0) {
    out.push_back(o->position());
    return;
  }
  for (qv::SceneObject* c : o->children()) collectLeaves(c, out);
}

}  // namespace

// Both numbers must fill their side of the slash completely: "350/1000" gives 350 and 1000, while
// "350/", "350 / 1000" and "1/2/3" give nothing, since from_chars skips no spaces and stops at the
// second slash.
std::optional<ShownAmount> parseShownAmount(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  ShownAmount out;
  const char* end = text.data() + text.size();
  auto a = std::from_chars(text.data(), text.data() + slash, out.value);
  auto b = std::from_chars(text.data() + slash + 1, end, out.total);
  if (a.ec != std::errc() || a.ptr != text.data() + slash || b.ec != std::errc() || b.ptr != end)
    return std::nullopt;
  return out;
}

ClientView::ClientView(qv::World& world) : world_(world) {}

qv::SceneObject* ClientView::self() const { return LocalPlayer::object(world_); }

qv::SceneObject* ClientView::camera() const {
  if (!self()) return nullptr;
  // The eye leaves the body once the controller runs, so that the body's turns
  // do not shake it; it is the first-person camera that renders.
  qv::Camera* eye = camera_.get();
  // The cached camera counts only while it is active and enabled; otherwise the search starts
  // over, first at the body, then among the world's cameras.
  if (eye && eye->isActiveAndEnabled()) return &eye->object();
  camera_.reset();
  if (qv::SceneObject* child = self()->findChild(kCamera)) {
    // The child is returned even when its camera is off, but only a working camera is cached, so
    // the next call searches again.
    if (auto* c = child->getComponent<qv::Camera>(); c && c->isActiveAndEnabled()) camera_ = c;
    return child;
  }
  for (qv::Camera* c : world_.findComponents<qv::Camera>())
    if (c->object().name() == kCamera) {
      camera_ = c;
      return &c->object();
    }
  return nullptr;
}

qv::SceneObject* ClientView::overlayPart(const char* name) const {
  if (!overlay_) overlay_ = world_.find(kOverlay);
  qv::SceneObject* overlay = overlay_.get();
  if (!overlay || !overlay->activeInHierarchy()) return nullptr;
  qv::SceneObject* part = overlay->findChild(name);
  return part && part->activeInHierarchy() ? part : nullptr;
}

std::string ClientView::shownText(const char* part) const {
  qv::SceneObject* o = overlayPart(part);
  if (!o) return {};
  auto* text = o->getComponent<qv::ui::Text>();
  // A disabled text reads as empty, like a hidden one, so carried() then returns nothing rather
  // than an amount of 0.
  return text && text->enabled() ? text->text : std::string();
}

std::string ClientView::hint() const { return shownText("Hinweis"); }
std::string ClientView::message() const { return shownText("Info"); }
std::string ClientView::resultText() const { return shownText("TextGewonnen"); }
std::string ClientView::timeLeft() const { return shownText("Zeit"); }
std::optional<ShownAmount> ClientView::carried() const { return parseShownAmount(shownText("Kapazitaet")); }
std::optional<ShownAmount> ClientView::uploaded() const { return parseShownAmount(shownText("Upload")); }
bool ClientView::interactionBarShown() const { return overlayPart("Interaktionsfortschritt") != nullptr; }

void ClientView::lookAround() const {
  qv::SceneObject* root = devicesRoot_.get();
  // The devices' root stands for all three lists: while it exists they are kept as they are, and
  // once it is gone they are emptied and refilled. If no root is found they stay empty and the
  // next call tries again.
  if (root) return;
  terminals_.clear();
  transmitters_.clear();
  crewSpots_.clear();
  root = world_.find(kDevices);
  devicesRoot_ = root;
  if (!root) return;
  for (qv::SceneObject* device : root->children()) {
    // The first child marks the standing spot, so a device without children has none and is
    // skipped before child(0) is read.
    if (device->childCount() == 0) continue;
    SeenDevice seen{device, device->position(), device->child(0)->position()};
    if (device->findChild(kTerminalScreen)) terminals_.push_back(seen);
    else if (device->findChild(kTransmitterMast)) transmitters_.push_back(seen);
  }
  if (qv::SceneObject* spots = world_.find(kCrewSpots)) collectLeaves(spots, crewSpots_);
}

const std::vector<SeenDevice>& ClientView::terminals() const {
  lookAround();
  return terminals_;
}

const std::vector<SeenDevice>& ClientView::transmitters() const {
  lookAround();
  return transmitters_;
}

const std::vector<qv::Vec3>& ClientView::crewSpots() const {
  lookAround();
  return crewSpots_;
}

std::vector<qv::SceneObject*> ClientView::figures() const {
  std::vector<qv::SceneObject*> out;
  qv::SceneObject* own = self();
  // Only root objects are looked at; a body nested below another object is not reported.
  for (qv::SceneObject* o : world_.roots())
    if (o != own && o->activeInHierarchy() && o->findChild(kBody)) out.push_back(o);
  return out;
}

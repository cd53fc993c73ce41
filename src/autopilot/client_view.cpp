/*
 * Turns the client's world into what a player could read off the screen or see through the camera.
 * Overlay getters go through overlayPart(), so a hidden part reads as empty, and the parsers turn
 * its text into numbers. Sightings start from camera() and pass each of figures() through range,
 * view angle and a ray cast. The overlay, the camera and the device lists are cached behind
 * handles and looked up again once a handle comes back null; the rest is read afresh on each call.
 */
#include "src/autopilot/client_view.h"

#include <charconv>
#include <functional>

#include <cmath>

#include "engine/animation/rig.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderers.h"
#include "engine/ui/text.h"
#include "src/autopilot/steering.h"
#include "src/core/local_player.h"
#include "src/core/network_messages.h"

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
constexpr const char* kRoute = "Route";
constexpr const char* kAccusationMarks = "Beschuldigungen";
// The suit is the body's third material.
constexpr size_t kSuitSlot = 2;

// Case matters and the first match wins, in the order blue, green, yellow. A name with none of
// them, or an empty one, gives Other.
SeenColour colourOf(const std::string& suitName) {
  if (suitName.find("Blue") != std::string::npos) return SeenColour::Blue;
  if (suitName.find("Green") != std::string::npos) return SeenColour::Green;
  if (suitName.find("Yellow") != std::string::npos) return SeenColour::Yellow;
  return SeenColour::Other;
}

// The suit as drawn on a figure's body.
void readSuit(const qv::SceneObject& figure, Sighting& s) {
  qv::SceneObject* body = figure.findChild(kBody);
  auto* r = body ? body->getComponent<qv::MeshRenderer>() : nullptr;
  qv::Material* suit = r ? r->sharedMaterial(kSuitSlot) : nullptr;
  if (!suit) return;
  // Mixes the textures from the suit's slot onwards into one value. Multiplying before each xor
  // makes the order count, so the same textures in other slots give another look.
  for (size_t slot = kSuitSlot; slot < r->materialCount(); ++slot)
    if (qv::Material* m = r->sharedMaterial(slot))
      s.look = s.look * 1000003u ^ std::hash<const void*>()(m->mainTexture().get());
  auto texture = suit->mainTexture();
  // An identity to compare, not to dereference: the texture's address, or the material's own where
  // it has no texture.
  s.suit = texture ? static_cast<const void*>(texture.get()) : static_cast<const void*>(suit);
  s.colour = colourOf(texture ? texture->name : suit->name);
}

// Degrees about the vertical: 0 along +z, 90 along +x. The height of v plays no part.
float yawOf(qv::Vec3 v) { return std::atan2(v.x, v.z) * qv::rad2deg; }

// Only childless objects count as spots; one with children is a mere group, and its own position
// is left out.
void collectLeaves(qv::SceneObject* o, std::vector<qv::Vec3>& out) {
  if (o->childCount() == 0) {
    out.push_back(o->position());
    return;
  }
  for (qv::SceneObject* c : o->children()) collectLeaves(c, out);
}

}  // namespace

// Strict on purpose: from_chars skips no spaces and both numbers must use up their side of the
// slash. "3/10" gives 3 of 10, while "3 / 10" and "3/" give nothing.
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

// Takes the clock from the end of a text, whatever words stand before it: in "Rest 4:05" the last
// colon and the space before it enclose the 4, giving 4 * 60 + 5 = 245. Minutes may pass 59;
// seconds need two digits, so "4:5" is refused.
std::optional<int> parseShownClock(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  size_t start = text.rfind(' ', colon);
  start = start == std::string::npos ? 0 : start + 1;
  int minutes = 0, seconds = 0;
  const char* end = text.data() + text.size();
  auto m = std::from_chars(text.data() + start, text.data() + colon, minutes);
  auto s = std::from_chars(text.data() + colon + 1, end, seconds);
  // The sign checks are needed besides the length check: from_chars accepts a minus, and "4:-5"
  // has two characters after its colon.
  if (m.ec != std::errc() || m.ptr != text.data() + colon || s.ec != std::errc() || s.ptr != end ||
      end - (text.data() + colon + 1) != 2 || minutes < 0 || seconds < 0 || seconds > 59)
    return std::nullopt;
  return minutes * 60 + seconds;
}

ClientView::ClientView(qv::World& world) : world_(world) {}

qv::SceneObject* ClientView::self() const { return LocalPlayer::object(world_); }

qv::SceneObject* ClientView::camera() const {
  if (!self()) return nullptr;
  // The eye leaves the body once the controller runs, so that the body's turns
  // do not shake it; it is the first-person camera that renders.
  qv::Camera* eye = camera_.get();
  // A cached camera counts only while it is active and enabled; otherwise the search starts over.
  if (eye && eye->isActiveAndEnabled()) return &eye->object();
  camera_.reset();
  // Still under the body, the child is returned even if its camera is off, but cached only when it
  // is on.
  if (qv::SceneObject* child = self()->findChild(kCamera)) {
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

// Missing, hidden, disabled and blank all read as an empty string, which the parsers answer with
// nullopt.
std::string ClientView::shownText(const char* part) const {
  qv::SceneObject* o = overlayPart(part);
  if (!o) return {};
  auto* text = o->getComponent<qv::ui::Text>();
  return text && text->enabled() ? text->text : std::string();
}

std::string ClientView::hint() const { return shownText("Hinweis"); }
std::string ClientView::message() const { return shownText("Info"); }
std::string ClientView::resultText() const { return shownText("TextGewonnen"); }
std::string ClientView::timeLeft() const { return shownText("Zeit"); }
std::optional<int> ClientView::secondsLeft() const { return parseShownClock(timeLeft()); }

std::optional<ShownAmount> ClientView::carried() const { return parseShownAmount(shownText("Kapazitaet")); }
std::optional<ShownAmount> ClientView::uploaded() const { return parseShownAmount(shownText("Upload")); }
bool ClientView::interactionBarShown() const { return overlayPart("Interaktionsfortschritt") != nullptr; }

void ClientView::lookAround() const {
  qv::SceneObject* root = devicesRoot_.get();
  // The lists are built once and hold for as long as this root lives. When it goes, all three are
  // emptied before the new search, so no device of the old scene stays behind.
  if (root) return;
  terminals_.clear();
  transmitters_.clear();
  crewSpots_.clear();
  root = world_.find(kDevices);
  devicesRoot_ = root;
  if (!root) return;
  for (qv::SceneObject* device : root->children()) {
    // Also guards child(0) below, whose position is stored beside the device's own.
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
  // Only top-level objects are looked at, so a body nested deeper in the scene is no figure.
  for (qv::SceneObject* o : world_.roots())
    if (o != own && o->activeInHierarchy() && o->findChild(kBody)) out.push_back(o);
  return out;
}

bool ClientView::clearLine(qv::Vec3 from, qv::Vec3 to, const qv::SceneObject* target) const {
  qv::Vec3 d = to - from;
  float length = qv::length(d);
  if (length < 1e-3f) return true;
  auto hit = qv::phys::PhysicsWorld::of(world_).raycast(from, d, length, qv::phys::kDefaultRaycastLayers,
                                                          qv::phys::QueryTriggers::Ignore);
  // Nothing hit means nothing in the way, even if the ray missed the target itself.
  if (!hit || !hit->object) return true;
  // The ray may hit a limb or other part, so the walk goes up the parents until it meets the
  // target (clear) or the pilot's own body (blocked).
  for (const qv::SceneObject* o = hit->object; o; o = o->parent())
    if (o == target || o == self()) return o == target;
  // Another body in between hides only part of what is behind it.
  return hit->object->findChild(kBody) != nullptr;
}

namespace {
// The camera as inSight() sees through it: where it is and how wide it shows.
struct Eye {
  qv::SceneObject* camera = nullptr;
  qv::Vec3 from, forward;
  // Half angles in degrees, kept as they are when the object has no camera component.
  float halfHeight = 35.f, halfWidth = 55.f;
};

std::optional<Eye> eyeOf(qv::SceneObject* camera) {
  if (!camera) return std::nullopt;
  Eye e{camera, camera->position(), camera->forward()};
  if (auto* c = camera->getComponent<qv::Camera>()) {
    e.halfHeight = c->fieldOfView * 0.5f;
    // The aspect scales the tangent, not the angle: 60 degrees high at 16:9 gives a half width of
    // about 45.7, not 53.3.
    e.halfWidth = std::atan(std::tan(e.halfHeight * qv::deg2rad) * c->aspect()) * qv::rad2deg;
  }
  return e;
}

// One point, the chest, decides for the whole figure. The ray cast comes last, after the cheaper
// range and angle tests.
bool visible(const ClientView& view, const Eye& e, const qv::SceneObject& figure, float range) {
  qv::Vec3 chest = figure.position() + qv::Vec3{0, kChestHeight, 0};
  if (qv::length(chest - e.from) > range) return false;
  ViewOffset off = viewOffset(*e.camera, chest);
  if (std::fabs(off.yaw) > e.halfWidth || std::fabs(off.pitch) > e.halfHeight) return false;
  // Starts a little ahead of the eye, since clearLine() counts a hit on the pilot's own body as
  // blocked.
  return view.clearLine(e.from + e.forward * 0.2f, chest, &figure);
}
}  // namespace

bool ClientView::shows(const qv::SceneObject& figure, float range) const {
  std::optional<Eye> e = eyeOf(camera());
  return e && visible(*this, *e, figure, range);
}

std::vector<Sighting> ClientView::inSight(float range) const {
  std::vector<Sighting> out;
  std::optional<Eye> e = eyeOf(camera());
  if (!e) return out;
  for (qv::SceneObject* f : figures()) {
    if (!visible(*this, *e, *f, range)) continue;
    Sighting s;
    s.body = f;
    s.position = f->position();
    qv::Vec3 facing = f->forward();
    // Flattened first, so that a tilted figure still yields a level direction.
    s.facing = qv::normalized(qv::Vec3{facing.x, 0, facing.z});
    if (qv::SceneObject* head = qv::findDescendant(*f, qv::headBoneName))
      s.headTwist = std::fabs(qv::deltaAngle(yawOf(facing), yawOf(head->forward())));
    readSuit(*f, s);
    out.push_back(s);
  }
  return out;
}

SeenColour ClientView::ownColour() const {
  Sighting s;
  if (qv::SceneObject* own = self()) readSuit(*own, s);
  return s.colour;
}

std::optional<qv::Vec3> ClientView::routeEnd() const {
  qv::SceneObject* route = world_.find(kRoute);
  if (!route || !route->activeInHierarchy()) return std::nullopt;
  auto* line = route->getComponent<qv::LineRenderer>();
  if (!line || !line->isActiveAndEnabled() || line->positions.empty()) return std::nullopt;
  return line->positions.back();
}

int ClientView::accusationMarks() const {
  qv::SceneObject* row = overlayPart(kAccusationMarks);
  return row ? row->childCount() : 0;
}

int ClientView::usedAccusationMarks() const {
  qv::SceneObject* row = overlayPart(kAccusationMarks);
  if (!row) return 0;
  int used = 0;
  // A mark counts as used when its first child's first child is active, along with everything
  // above it; the child counts are checked first because either level may be empty.
  for (qv::SceneObject* mark : row->children())
    if (mark->childCount() > 0 && mark->child(0)->childCount() > 0 && mark->child(0)->child(0)->activeInHierarchy())
      ++used;
  return used;
}

qv::SceneObject* ClientView::toldOtherPlayer() const {
  // Counts each call, also one that finds nobody. Unlike inSight(), the lookup goes by name alone,
  // with no regard to range, view or walls.
  ++timesTold_;
  return world_.find(NetworkMessages::PlayerCloneName);
}

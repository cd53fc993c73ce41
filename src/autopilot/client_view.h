#pragma once
// What a player of this client can see: the texts and bars of the in-match
// display, the local player's body and first-person camera, the devices and
// figures standing in the station. An autopilot decides from this alone; it
// reads widgets and scene objects and calls no game code.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/types.h"

namespace qv {
class Camera;
class World;
}  // namespace qv

// "350/1000" as the display writes it.
struct ShownAmount {
  int value = 0;
  int total = 0;
};
std::optional<ShownAmount> parseShownAmount(const std::string& text);
// The seconds of a clock that ends in minutes and seconds ("Traitor discovered: 4:07").
std::optional<int> parseShownClock(const std::string& text);

// A device where it stands: its object and the spot in front of it (its first child).
struct SeenDevice {
  qv::Ref<qv::SceneObject> object;
  qv::Vec3 position;
  qv::Vec3 standingSpot;
};

// Where eyes meet a body and the crosshair goes on a figure: its chest, this high over its feet.
inline constexpr float kChestHeight = 1.2f;

// The colour of a suit as a person tells it; Other for a uniform no crew wears.
enum class SeenColour { Blue, Green, Yellow, Other };

// A body as the camera shows it this moment. The handle is for walking up to
// it and aiming, as eyes follow a body; who it is is not in it.
struct Sighting {
  qv::Ref<qv::SceneObject> body;
  qv::Vec3 position;
  qv::Vec3 facing;       // where the body faces, over the floor
  float headTwist = 0;   // degrees the head is turned from the body's facing, 0..180
  SeenColour colour = SeenColour::Other;
  const void* suit = nullptr;  // equal for bodies in the same suit
  // Suit, cap and hair together: what tells one body from another at a glance.
  size_t look = 0;
};

class ClientView {
 public:
  explicit ClientView(qv::World& world);

  qv::World& world() const { return world_; }

  // ---- the player's own body and eyes ----
  qv::SceneObject* self() const;
  qv::SceneObject* camera() const;
  // The colour of the suit the player's own body wears.
  SeenColour ownColour() const;

  // ---- the in-match display; empty when hidden ----
  std::string hint() const;
  std::string message() const;
  std::string resultText() const;
  std::string timeLeft() const;
  // The clock's minutes and seconds ("... 4:07") as seconds.
  std::optional<int> secondsLeft() const;
  std::optional<ShownAmount> carried() const;
  std::optional<ShownAmount> uploaded() const;
  bool interactionBarShown() const;
  // The match shows its clock and no result yet.
  bool matchRunning() const { return !timeLeft().empty() && resultText().empty(); }

  // ---- the station ----
  const std::vector<SeenDevice>& terminals() const;
  const std::vector<SeenDevice>& transmitters() const;
  // Every body that walks the station except the player's own: the crew and
  // the other player, who look alike.
  std::vector<qv::SceneObject*> figures() const;
  // The spots the crew walk between.
  const std::vector<qv::Vec3>& crewSpots() const;
  // The figures the first-person camera shows now: within its view and range,
  // and not behind a wall.
  std::vector<Sighting> inSight(float range = kSightRange) const;
  // Whether the camera shows this one figure now (as inSight would list it).
  bool shows(const qv::SceneObject& figure, float range = kSightRange) const;
  // Whether nothing but the floor's open air lies between two eye points.
  bool clearLine(qv::Vec3 from, qv::Vec3 to, const qv::SceneObject* target = nullptr) const;
  // Where the route guide's line ends while it shows.
  std::optional<qv::Vec3> routeEnd() const;
  // The marks for wrong accusations in the display: all of them, and those used.
  int accusationMarks() const;
  int usedAccusationMarks() const;

  static constexpr float kSightRange = 35.f;

  // ---- beyond what the client shows ----
  // The other player's body, which on the security's client is the traitor's:
  // for the test plans that are told who the traitor is. Every call counts.
  qv::SceneObject* toldOtherPlayer() const;
  int timesTold() const { return timesTold_; }

 private:
  qv::SceneObject* overlayPart(const char* name) const;
  std::string shownText(const char* part) const;
  void lookAround() const;  // (re)finds the station's fixed parts after a scene load

  qv::World& world_;
  mutable qv::Ref<qv::Camera> camera_;
  mutable qv::Ref<qv::SceneObject> overlay_;
  mutable qv::Ref<qv::SceneObject> devicesRoot_;
  mutable std::vector<SeenDevice> terminals_, transmitters_;
  mutable std::vector<qv::Vec3> crewSpots_;
  mutable int timesTold_ = 0;
};

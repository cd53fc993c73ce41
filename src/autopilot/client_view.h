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

// A device where it stands: its object and the spot in front of it (its first child).
struct SeenDevice {
  qv::Ref<qv::SceneObject> object;
  qv::Vec3 position;
  qv::Vec3 standingSpot;
};

class ClientView {
 public:
  explicit ClientView(qv::World& world);

  qv::World& world() const { return world_; }

  // ---- the player's own body and eyes ----
  qv::SceneObject* self() const;
  qv::SceneObject* camera() const;

  // ---- the in-match display; empty when hidden ----
  std::string hint() const;
  std::string message() const;
  std::string resultText() const;
  std::string timeLeft() const;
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
};

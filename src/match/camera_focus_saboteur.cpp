/*
 * Puts this object 25 units above the local player in start(), then has update() fly it towards
 * the other player's clone and turn it to face that clone, for as long as the reference found in
 * start() still resolves.
 */
#include "src/match/camera_focus_saboteur.h"

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/net/objects/movement_sync.h"
#include "engine/render/renderers.h"
#include "src/core/network_messages.h"
#include "src/match/spieler_network_setup.h"

namespace {
constexpr const char* kDance = "dance";
}

void CameraFocusSaboteur::start() {
  saboteur = world().find(NetworkMessages::PlayerCloneName);
  if (qv::SceneObject* traitor = saboteur.get()) {
    // The dance is this client's: the traitor's own client never sets it.
    if (auto* sync = traitor->getComponent<qv::MovementSync>()) sync->keepLocal(kDance);
    if (auto* animator = traitor->getComponentInChildren<qv::Animator>()) animator->setBool(kDance, true);
  }
  kapitan = SpielerNetworkSetup::meinPlayer(world());
  if (qv::SceneObject* own = kapitan.get()) {
    if (auto* setup = own->getComponent<SpielerNetworkSetup>())
      if (qv::Camera* camera = setup->PlayerCamera()) camera->setEnabled(false);
    qv::Vec3 p = own->position();
    object().setPosition({p.x, p.y + 25, p.z});
  }
}

void CameraFocusSaboteur::update() {
  qv::SceneObject* traitor = saboteur.get();
  if (!traitor) return;  // the other player left: the camera stays where it is
  float dt = world().time().deltaTime;
  qv::Vec3 target = traitor->position();
  // The flight stops inside 2 units, while the turning below goes on.
  if (qv::distance(object().position(), target) > 2)
    object().setPosition(qv::moveTowards(object().position(), target, speed * dt));
  qv::Vec3 look = target - object().position();
  // At the target's own position the look vector has no direction to build a rotation from.
  if (qv::sqrLength(look) > 1e-8f) {
    qv::Quat wanted = qv::lookRotation(look, qv::Vec3::up());
    // At 60 frames a second, 8 / 60 / 6 turns it about 2% of the remaining way per frame.
    // weichHeit must not be 0.
    object().setRotation(qv::lerp(object().rotation(), wanted, speed * dt / float(weichHeit)));
  }
}

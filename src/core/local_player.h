#pragma once
// The local player's object of this client ("MeinPlayer"): set by the player
// setup when the object is created, read by everything that acts for or looks
// from the local player. A destroyed object reads as none.
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace qv {
class World;
}

struct LocalPlayer {
  qv::Ref<qv::SceneObject> meinPlayer;

  static LocalPlayer& of(qv::World& world);
  static qv::SceneObject* object(qv::World& world) { return of(world).meinPlayer.get(); }
};

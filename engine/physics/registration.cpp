/*
 * Binds text keys to the data members of the physics components, so that a component registry can
 * fill them from scene and template data. Mesh vertices alone go through a custom reader, which
 * accepts two layouts and tells the collider that its mesh changed.
 */
#include "engine/physics/registration.h"

#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace qv::phys {

namespace {

// isTrigger lives in the Collider base; the registry wants the kind's own member.
template <class T>
bool T::*triggerField() {
  // Naming the member through T would still give a bool Collider::*, so the type has to be
  // converted explicitly.
  return static_cast<bool T::*>(&Collider::isTrigger);
}

bool readVertices(MeshCollider& mesh, const Json& j, LoadContext& ctx) {
  if (!j.is_array()) return false;
  std::vector<Vec3> out;
  // A number in front means the flat layout: 9 numbers give 3 vertices, 8 are refused. The empty
  // test comes first because front() needs an element.
  if (!j.empty() && j.front().is_number()) {
    if (j.size() % 3 != 0) return false;
    out.reserve(j.size() / 3);
    for (size_t i = 0; i < j.size(); i += 3) {
      if (!j[i].is_number() || !j[i + 1].is_number() || !j[i + 2].is_number()) return false;
      out.push_back({j[i].get<float>(), j[i + 1].get<float>(), j[i + 2].get<float>()});
    }
  } else if (!FieldCodec<std::vector<Vec3>>::read(j, out, ctx)) {
    return false;
  }
  // Reached only once the whole array has parsed, so a bad element leaves the old vertices in
  // place.
  mesh.vertices = std::move(out);
  mesh.meshChanged();
  return true;
}

}  // namespace

// The strings are the keys used in the files: renaming one breaks existing data, while renaming a
// member does not.
void registerPhysicsComponents(ComponentRegistry& registry) {
  registry.add<BoxCollider>("BoxCollider")
      .field("center", &BoxCollider::center)
      .field("size", &BoxCollider::size)
      .field("isTrigger", triggerField<BoxCollider>());
  registry.add<CapsuleCollider>("CapsuleCollider")
      .field("center", &CapsuleCollider::center)
      .field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction)
      .field("isTrigger", triggerField<CapsuleCollider>());
  registry.add<MeshCollider>("MeshCollider")
      .custom("vertices", readVertices)
      .field("indices", &MeshCollider::indices)
      .field("isTrigger", triggerField<MeshCollider>());
  registry.add<Rigidbody>("Rigidbody")
      .field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("freezeRotation", &Rigidbody::freezeRotation);
  registry.add<CharacterController>("CharacterController")
      .field("center", &CharacterController::center)
      .field("radius", &CharacterController::radius)
      .field("height", &CharacterController::height)
      .field("slopeLimit", &CharacterController::slopeLimit)
      .field("stepOffset", &CharacterController::stepOffset)
      .field("skinWidth", &CharacterController::skinWidth);
}

}  // namespace qv::phys

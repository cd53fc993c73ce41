/*
 * Turns the local player's input into a view, a body direction and an animation speed. Each
 * unpaused update reads the move axes, aims the detached camera, turns the body to match and puts
 * the camera back at head height. The body itself moves in onAnimatorMove, where the animation's
 * root motion goes through the character controller, whose hits may then push loose bodies.
 * cameraTargetRot is the aim that lasts from frame to frame; the camera's own rotation is derived
 * from it.
 */
#include "src/player/fp_controller.h"

#include <cstdio>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/crew/sync_head_rotation.h"
#include "src/localization/settings.h"
#include "src/player/pause_state.h"

PauseState& PauseState::of(qv::World& world) { return world.state<PauseState>(); }

void FPController::awake() {
  animator = object().getComponent<qv::Animator>();
  headRotation = object().getComponent<SyncHeadRotation>();
}

void FPController::start() {
  m_CharacterController = object().getComponent<qv::phys::CharacterController>();
  qv::Camera* camera = object().getComponentInChildren<qv::Camera>(true);
  m_Camera = camera;
  if (camera) {
    qv::SceneObject& eye = camera->object();
    // The height must be read before detaching: without a parent the local position is no longer
    // an offset from the body.
    cameraYOffset = eye.localPosition().y;
    eye.setParent(nullptr, true);
    cameraTargetRot = eye.rotation();
  } else {
    world().log().error("FPController has no camera among its children", object().name());
  }
  world().input().setPointerLocked(false);
  lastLook_ = world().time().realtimeAsDouble;
}

void FPController::update() {
  qv::Animator* anim = animator.get();
  bool paused = PauseState::of(world()).Aktiv;
  // Runs before the pause return, as it is what takes the pointer back when a pause begins.
  followPointerCapture(paused);
  if (paused) {
    // The walk comes from root motion, so the body would keep walking if the speed stayed set.
    if (anim) anim->setFloat(qv::Animator::speedParameter, 0);
    return;
  }
  qv::Input& input = world().input();
  m_Input = {input.axis("Horizontal"), input.axis("Vertical")};
  // Keeps diagonals from being faster: (1, 1) shrinks to length 1, while a half-pushed stick at
  // (0.5, 0) stays at 0.5.
  if (qv::dot(m_Input, m_Input) > 1) m_Input = qv::normalized(m_Input);
  float speedFactor = input.button("Run") ? 2.0f : 1.0f;
  if (anim) anim->setFloat(qv::Animator::speedParameter, speedFactor * qv::length(m_Input));

  RotateView();

  if (qv::Camera* camera = m_Camera.get())
    camera->object().setPosition(object().position() + qv::Vec3::up() * cameraYOffset);
}

void FPController::followPointerCapture(bool paused) {
  qv::Input& input = world().input();
  bool playing = !paused && !captureEnded_;
  // hadCapture_ is written only during play, so here it still tells the state before the pause.
  // wasPaused_ must be updated after this test, or the end of a pause would go unnoticed.
  if (playing && wasPaused_ && hadCapture_) input.setPointerLocked(true);
  wasPaused_ = paused;
  if (input.pointerCaptureOffered() != playing) input.offerPointerCapture(playing);
  if (playing) hadCapture_ = input.pointerLocked();
}

void FPController::EndPointerCapture() {
  // Nothing clears this flag, so followPointerCapture makes no further offer.
  captureEnded_ = true;
  world().input().offerPointerCapture(false);
}

// A disabled controller gets no update to withdraw the offer; once enabled again,
// followPointerCapture renews it if play goes on.
void FPController::onDisable() { world().input().offerPointerCapture(false); }

qv::Vec2 FPController::lookInput() {
  const qv::Input& input = world().input();
  float sensitivity = Data::Settings::Sensitivity(world());
  return {input.axis("Mouse X") * sensitivity, input.axis("Mouse Y") * sensitivity};
}

void FPController::noteRest(qv::Vec2 look) {
  double now = world().time().realtimeAsDouble;
  if (look.x != 0 || look.y != 0) {
    lastLook_ = now;
    return;
  }
  if (lastLook_ < 0 || now - lastLook_ < kRestSeconds) return;
  // Marks the rest as logged, so a still view writes one line and not one a frame.
  lastLook_ = -1;
  qv::Vec3 aim = qv::eulerAngles(cameraTargetRot);
  char text[96];
  std::snprintf(text, sizeof text, "The view rests at yaw %.1f, pitch %.1f", double(aim.y), double(aim.x));
  world().log().info(text);
}

void FPController::RotateView() {
  qv::Vec2 look = lookInput();
  // Looking up gives a negative pitch, which reads back near 360: 10 degrees up is 350, above 360
  // - 80 = 280, and is kept; 85 down lies between 80 and 280 and is dropped.
  qv::Quat candidate = cameraTargetRot * qv::euler(-look.y, look.x, 0);
  qv::Vec3 angles = qv::eulerAngles(candidate);
  // Past the limit up or down the whole step is dropped, its yaw too.
  if (angles.x < kPitchLimit || angles.x > 360 - kPitchLimit) cameraTargetRot = qv::euler(angles.x, angles.y, 0);
  noteRest(look);

  qv::Camera* camera = m_Camera.get();
  if (!camera) return;
  qv::SceneObject& eye = camera->object();
  eye.setRotation(cameraTargetRot);

  if (qv::dot(m_Input, m_Input) > 0) {
    // The view's forward is flattened so that looking up or down does not tilt the body. Input (0,
    // 1) faces it along the view, (1, 0) to the right of it.
    qv::Vec3 forward = eye.forward();
    qv::Vec3 flat = qv::normalized(qv::Vec3{forward.x, 0, forward.z});
    object().setForward(flat * m_Input.y + eye.right() * m_Input.x);
  } else {
    object().setRotation(qv::euler(0, qv::eulerAngles(cameraTargetRot).y, 0));
  }

  if (MatchRoles::of(world()).gameType != GameType::MultiplayerHost) return;
  SyncHeadRotation* head = headRotation.get();
  if (!head) return;
  if (GameplaySettings::singleton(world())->allowHeadTurn) head->CmdSetHeadDir(!world().input().button("ShoulderCheck"));
  // The twist is put on the camera only, after the body was turned. cameraTargetRot stays without
  // it, so it neither adds up over frames nor steers the body.
  eye.setRotation(eye.rotation() * qv::euler(0, head->currentRotation(), 0));
}

void FPController::onAnimatorMove() {
  qv::phys::CharacterController* controller = m_CharacterController.get();
  qv::Animator* anim = animator.get();
  if (!controller || !anim) return;
  // On the ground a small constant push down keeps contact for the next grounded test. In the air
  // each move adds the same step for its gravity and time step; no falling speed is carried over.
  qv::Vec3 extra = controller->isGrounded()
                       ? qv::Vec3::down() * m_StickToGroundForce
                       : qv::phys::PhysicsWorld::of(world()).gravity() * m_GravityMultiplier *
                             world().time().fixedDeltaTime;
  m_CollisionFlags = controller->move(anim->deltaPosition() + extra);
}

void FPController::onControllerColliderHit(const qv::ControllerHit& hit) {
  qv::phys::CharacterController* controller = m_CharacterController.get();
  qv::Animator* anim = animator.get();
  if (!controller || !anim) return;
  // Hits arrive while move() returns: the controller already holds this move's flags.
  if (controller->collisionFlags() == qv::phys::CollisionFlags::Below) return;
  auto* collider = dynamic_cast<qv::phys::Collider*>(hit.otherCollider);
  qv::phys::Rigidbody* body = collider ? collider->attachedRigidbody() : nullptr;
  if (!body || body->isKinematic) return;
  // The pace the body walks at: what the controller actually moved in a
  // blocked move is next to nothing, and would never push.
  body->addForceAtPosition(anim->velocity() * kPushFactor, hit.point, qv::phys::ForceMode::Impulse);
}

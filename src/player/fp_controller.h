#pragma once
// The local player's first-person control: the input sets the walking
// animation's speed, whose root motion moves the body through its character
// controller; mouse or touch aim the camera, which is detached from the body
// and follows it at head height. The online traitor also twists the head for a
// look over the shoulder.
#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"
#include "engine/physics/character_controller.h"
#include "engine/render/renderers.h"

class SyncHeadRotation;

class FPController : public qv::Component, public qv::RootMotionHandler {
 public:
  float m_StickToGroundForce = 0.05f;  // metres a move
  float m_GravityMultiplier = 1;
  qv::Ref<qv::Camera> m_Camera;
  qv::Vec2 m_Input;
  qv::Ref<qv::phys::CharacterController> m_CharacterController;
  qv::phys::CollisionFlags m_CollisionFlags = qv::phys::CollisionFlags::None;
  qv::Quat cameraTargetRot;
  float cameraYOffset = 0;
  qv::Ref<qv::Animator> animator;
  qv::Ref<SyncHeadRotation> headRotation;

  // Looking further up or down than this freezes the view for the frame.
  static constexpr float kPitchLimit = 80;
  // Share of the controller's speed given to a pushed body as an impulse.
  static constexpr float kPushFactor = 0.1f;

  // At the end of the match the pointer goes free for good.
  void EndPointerCapture();

  void awake() override;
  void start() override;
  void update() override;
  void onDisable() override;
  void onAnimatorMove() override;
  void onControllerColliderHit(const qv::ControllerHit& hit) override;

 private:
  void RotateView();
  // Offers pointer capture while the player plays; a pause takes the pointer
  // back and its end returns it to a player who had it captured.
  void followPointerCapture(bool paused);
  // The look input of this frame in degrees (yaw, pitch). The devices decide
  // which finger looks (the one right of the joystick area) and feed it, like
  // the mouse, into the look axes.
  qv::Vec2 lookInput();

  // Logs where the view aims once the look input rested for kRestSeconds of
  // real time after a turn (and after the start): what a player's log or a
  // test can tell of the view without looking at the screen.
  void noteRest(qv::Vec2 look);
  static constexpr double kRestSeconds = 0.5;
  double lastLook_ = 0;  // real time of the last look input; < 0 once its rest was logged

  bool captureEnded_ = false;
  bool wasPaused_ = false;
  bool hadCapture_ = false;  // the pointer was locked at the last frame of play
};

/*
 * Binds component names and field names to C++ types and members, so that scene data can create
 * the components and set the listed fields.
 */
#include "src/player/player_components.h"

#include "engine/core/registry.h"
#include "src/player/fp_controller.h"
#include "src/player/menu_camera.h"

void registerPlayerComponents(qv::ComponentRegistry& registry) {
  using namespace KameraZeugs;
  // The path's points are not fields: they are the object's children, so scene data shapes the
  // path through the hierarchy.
  registry.add<CatmullRomSpline>("CatmullRomSpline")
      .field("gizmoImmerDarstellen", &CatmullRomSpline::gizmoImmerDarstellen)
      .field("farbe", &CatmullRomSpline::farbe);
  // Both spellings of the point index write the same member, so data using either one works. A set
  // startPunkt replaces that value in start.
  registry.add<SplineWalker>("SplineWalker")
      .field("spline", &SplineWalker::spline)
      .field("inKurveLegen", &SplineWalker::inKurveLegen)
      .field("schritt", &SplineWalker::schritt)
      .field("startPunkt", &SplineWalker::startPunkt)
      .field("nächster", &SplineWalker::nächster)
      .field("naechster", &SplineWalker::nächster)
      .field("t", &SplineWalker::t);
  // A value given for zielDrehungZ lasts only until start, which sets it to grenze2 when there is
  // a pivot.
  registry.add<KameraRotieren>("KameraRotieren")
      .field("grenze1", &KameraRotieren::grenze1)
      .field("grenze2", &KameraRotieren::grenze2)
      .field("drehSpeed", &KameraRotieren::drehSpeed)
      .field("zielDrehungZ", &KameraRotieren::zielDrehungZ)
      .field("pivot", &KameraRotieren::pivot);
  // The start pose and the camera are taken at creation; scene values are replaced.
  registry.add<CameraRotator>("CameraRotator")
      .field("startPosition", &CameraRotator::startPosition)
      .field("startRotation", &CameraRotator::startRotation)
      .field("zoomMultiplier", &CameraRotator::zoomMultiplier)
      .field("rotateSpeed", &CameraRotator::rotateSpeed)
      .field("cameraTransform", &CameraRotator::cameraTransform);
  // Camera, controller, animator and head are taken at creation and start.
  registry.add<FPController>("FPController")
      .field("m_StickToGroundForce", &FPController::m_StickToGroundForce)
      .field("m_GravityMultiplier", &FPController::m_GravityMultiplier);
}

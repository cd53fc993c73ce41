#pragma once
// A station in miniature for one autopilot: the display's texts under
// "Canvas Overlay", the local player with its first-person camera, devices
// under "Interaktion" and figures with bodies. The test writes what the
// display shows, and turns the camera as the first-person controller does
// with the pilot's mouse axes, so a plan's decisions can be followed frame by
// frame without a network or a match.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/ui/text.h"
#include "src/autopilot/autopilot.h"
#include "src/core/local_player.h"
#include "src/localization/settings.h"

namespace pilot_test {

constexpr float kSensitivity = 2.f;

inline qv::WorldOptions quietWorld() {
  qv::WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = (std::filesystem::temp_directory_path() / "qv-autopilot-test").string();
  return o;
}

class PilotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<qv::World>(quietWorld());
    Data::Settings::Sensitivity(*world) = kSensitivity;
    qv::SceneObject* overlay = world->createObject("Canvas Overlay");
    for (const char* part : {"Zeit", "Upload", "Kapazitaet", "Info", "Hinweis", "TextGewonnen"})
      world->createObject(part, overlay)->addComponent<qv::ui::Text>();
    self = world->createObject("MeinPlayer");
    eye = world->createObject("FirstPersonCharacter");
    eye->addComponent<qv::Camera>();
    LocalPlayer::of(*world).meinPlayer = self;
    devices = world->createObject("Interaktion");
    standAt({0, 0, 0}, 0);
    show("Zeit", "Traitor discovered: 9:59");
  }

  void show(const char* part, const std::string& text) {
    world->find(std::string("Canvas Overlay/") + part)->getComponent<qv::ui::Text>()->text = text;
  }

  void standAt(qv::Vec3 feet, float yawDegrees, float pitchDegrees = 0) {
    self->setPosition(feet);
    eye->setPosition(feet + qv::Vec3{0, 1.65f, 0});
    eyeRotation = qv::euler(pitchDegrees, yawDegrees, 0);
    eye->setRotation(eyeRotation);
  }

  // A device whose standing spot is 1.2 m along its forward.
  qv::SceneObject* addDevice(const std::string& name, qv::Vec3 position, float yaw, bool terminal) {
    qv::SceneObject* d = world->createObject(name, devices);
    d->setPosition(position);
    d->setRotation(qv::euler(0, yaw, 0));
    qv::SceneObject* spot = world->createObject("Zugang", d);
    spot->setLocalPosition({0, 0, 1.2f});
    world->createObject(terminal ? "Bildschirm" : "Mast", d);
    auto* box = d->addComponent<qv::phys::BoxCollider>();
    box->center = {0, 0.7f, 0};
    box->size = {1.2f, 1.4f, 0.6f};
    return d;
  }

  qv::SceneObject* addFigure(const std::string& name, qv::Vec3 position) {
    qv::SceneObject* f = world->createObject(name);
    f->setPosition(position);
    world->createObject("Koerper", f);
    auto* capsule = f->addComponent<qv::phys::CapsuleCollider>();
    capsule->center = {0, 0.9f, 0};
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    return f;
  }

  void attach(PlanKind plan) {
    world->frame();  // colliders in place, a frame time to decide with
    pilot = std::make_shared<Autopilot>(*world, plan, 7);
  }

  // One decision, its look applied to the camera as the controller applies it.
  const PilotControls& decide(float dt = 1.f / 60.f) {
    world->mutableTime().deltaTime = dt;
    qv::InputFrame frame;
    pilot->poll(frame);
    const PilotControls& c = pilot->controls();
    eyeRotation = eyeRotation * qv::euler(-c.mouseY * kSensitivity, c.mouseX * kSensitivity, 0);
    eye->setRotation(eyeRotation);
    return c;
  }

  std::unique_ptr<qv::World> world;
  qv::SceneObject* self = nullptr;
  qv::SceneObject* eye = nullptr;
  qv::SceneObject* devices = nullptr;
  qv::Quat eyeRotation;
  std::shared_ptr<Autopilot> pilot;
};

}  // namespace pilot_test

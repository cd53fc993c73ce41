// Figures for the physics of a station-sized scene: many static boxes, door
// triggers and a crew of moving capsules or character controllers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

using namespace qv;
using namespace qv::phys;

namespace {

// Builds the world the benchmarks here share. The floor's top lies at height 0, and walls and
// doors, 3 high and centred at 1.5, stand on it.
std::unique_ptr<World> makeStation(int walls, int doors) {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-physics-bench";
  auto w = std::make_unique<World>(o);
  SceneObject* floor = w->createObject("Floor");
  floor->setPosition({0, -0.5f, 0});
  floor->addComponent<BoxCollider>()->size = {400, 1, 400};
  // Walls fill a grid row by row, with the root cut to a whole number: 500 walls give rows of 22,
  // and the last 16 start a 23rd row. With no walls the loop never runs, so side 0 divides
  // nothing.
  int side = int(std::sqrt(float(walls)));
  for (int i = 0; i < walls; ++i) {
    SceneObject* wall = w->createObject("Wall");
    wall->setPosition({float(i % side) * 6 - 150, 1.5f, float(i / side) * 6 - 150});
    wall->addComponent<BoxCollider>()->size = {4, 3, 0.2f};
  }
  for (int i = 0; i < doors; ++i) {
    SceneObject* door = w->createObject("Door");
    door->setPosition({float(i % 10) * 12 - 60, 1.5f, float(i / 10) * 12 - 60});
    auto* t = door->addComponent<BoxCollider>();
    t->size = {3, 3, 3};
    t->isTrigger = true;
  }
  return w;
}

// A position depends on i and t alone, so every run follows the same paths. Each index circles its
// own centre at half a radian per second: index 15 has radius 20 around (-60, -60).
Vec3 crewPosition(int i, float t) {
  float a = t * 0.5f + float(i);
  float r = 5 + float(i % 20);
  return {std::cos(a) * r + float(i % 14) * 10 - 70, 0, std::sin(a) * r + float(i / 14) * 10 - 70};
}

// Kinematic capsules moved by their transforms, as the crew's agents move them.
void StepWithKinematicCrew(benchmark::State& state) {
  auto w = makeStation(int(state.range(0)), 20);
  std::vector<SceneObject*> crew;
  for (int i = 0; i < state.range(1); ++i) {
    SceneObject* c = w->createObject("Crew");
    c->setPosition(crewPosition(i, 0));
    auto* cap = c->addComponent<CapsuleCollider>();
    cap->center = {0, 1, 0};
    cap->radius = 0.35f;
    c->addComponent<Rigidbody>()->isKinematic = true;
    crew.push_back(c);
  }
  auto& physics = PhysicsWorld::of(*w);
  // An untimed first step, so that what it does for newly added bodies stays out of the figures.
  physics.step(0.02f);
  float t = 0;
  for (auto _ : state) {
    // Advances by the step's own length, so a member on the widest circle, radius 24, moves about
    // 0.24 per step.
    t += 0.02f;
    for (size_t i = 0; i < crew.size(); ++i) crew[i]->setPosition(crewPosition(int(i), t));
    physics.step(0.02f);
  }
  state.counters["bodies"] = double(physics.bodyCount());
  state.counters["pairs"] = double(physics.touchingPairCount());
}
BENCHMARK(StepWithKinematicCrew)->Args({500, 200})->Args({2000, 200})->Unit(benchmark::kMicrosecond);

// Character controllers, one move each per step: walking (range 2 = 1) or
// standing still (0), as a player waiting at a device does.
void MoveControllers(benchmark::State& state) {
  auto w = makeStation(int(state.range(0)), 20);
  const bool walking = state.range(2) != 0;
  std::vector<CharacterController*> crew;
  for (int i = 0; i < state.range(1); ++i) {
    SceneObject* c = w->createObject("Crew");
    c->setPosition(crewPosition(i, 0));
    auto* cc = c->addComponent<CharacterController>();
    cc->center = {0, 1, 0};
    cc->radius = 0.35f;
    crew.push_back(cc);
  }
  auto& physics = PhysicsWorld::of(*w);
  physics.step(0.02f);
  float t = 0;
  for (auto _ : state) {
    t += 0.02f;
    for (size_t i = 0; i < crew.size(); ++i) {
      Vec3 from = crew[i]->object().position();
      Vec3 to = walking ? crewPosition(int(i), t) : from;
      // The move is the gap from where the controller really is, so distance lost to an obstacle
      // is asked for again in the next step. The small downward part stays even when standing.
      crew[i]->move({to.x - from.x, -0.02f, to.z - from.z});
    }
    physics.step(0.02f);
  }
}
BENCHMARK(MoveControllers)->Args({2000, 200, 1})->Args({2000, 200, 0})->Unit(benchmark::kMicrosecond);

// A scene unloaded while its crew rest in trigger volumes: every body goes,
// each with its kept trigger pairs.
void UnloadWithTriggerPairs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = makeStation(500, 0);
    SceneObject* hall = w->createObject("Hall");
    auto* volume = hall->addComponent<BoxCollider>();
    volume->size = {300, 3, 300};
    volume->isTrigger = true;
    std::vector<SceneObject*> crew;
    for (int i = 0; i < state.range(0); ++i) {
      SceneObject* c = w->createObject("Crew");
      c->setPosition(crewPosition(i, 0));
      c->addComponent<CapsuleCollider>()->center = {0, 1, 0};
      c->addComponent<Rigidbody>()->isKinematic = true;
      crew.push_back(c);
    }
    // The crew and the hall go through whole frames before the clock runs, so the timed part
    // starts from a settled world.
    for (int i = 0; i < 3; ++i) w->frame();
    state.ResumeTiming();
    for (SceneObject* c : crew) w->destroy(c);
    w->destroy(hall);
    // Timed together with the destroy calls, so that work they leave to the next frame counts too.
    w->frame();
    state.PauseTiming();
    // Freed here while the clock is paused; left to the end of the iteration, the rest of the
    // station would be torn down in timed code.
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(UnloadWithTriggerPairs)->Arg(200)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void Raycasts(benchmark::State& state) {
  auto w = makeStation(2000, 20);
  auto& physics = PhysicsWorld::of(*w);
  physics.step(0.02f);
  int i = 0;
  for (auto _ : state) {
    float a = float(i++) * 0.1f;
    // Each ray turns 0.1 radian further, about 63 to a full circle, so the figure averages over
    // directions. DoNotOptimize keeps the compiler from dropping the unused result.
    benchmark::DoNotOptimize(physics.raycast({0, 1, 0}, {std::cos(a), 0, std::sin(a)}, 50));
  }
}
BENCHMARK(Raycasts);

}  // namespace

BENCHMARK_MAIN();

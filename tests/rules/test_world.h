#pragma once
// A quiet headless world with a loop and a log capture, for the rule tests.
#include <memory>
#include <string>

#include "engine/core/world.h"

struct TestWorld {
  static qv::WorldOptions options(uint64_t seed, const std::string& assets) {
    qv::WorldOptions o;
    o.seed = seed;
    o.assetsFolder = assets;
    o.platform.persistentSettings = false;
    o.platform.logToFile = false;
    o.platform.logToConsole = false;
    o.platform.dataFolder = "/tmp/qv-test-rules";
    return o;
  }
  explicit TestWorld(uint64_t seed = 1, const std::string& assets = "")
      : world(options(seed, assets)), log(world.log().capture()) {
    loop.add(world);
  }
  qv::World world;
  qv::HeadlessLoop loop;
  std::shared_ptr<qv::LogCapture> log;
};

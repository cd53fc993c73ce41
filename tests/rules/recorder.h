#pragma once
// A component that offers named operations and records each call with the
// real time at which it arrived.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/world.h"

struct Recorder : qv::Component {
  struct Call {
    std::string name;
    qv::MessageArg arg;
    float realTime;
  };
  std::vector<Call> calls;
  std::vector<std::string> names{"OnStart", "OnUpdate", "OnEnd"};

  void awake() override {
    for (const std::string& n : names)
      offer(n, [this, n](const qv::MessageArg& a) { calls.push_back({n, a, world().time().realtimeSinceStartup}); });
  }
  int count(const std::string& name) const {
    int c = 0;
    for (auto& call : calls) c += call.name == name;
    return c;
  }
  std::vector<float> floats() const {
    std::vector<float> out;
    for (auto& call : calls)
      if (call.name == "OnUpdate") out.push_back(std::get<float>(call.arg));
    return out;
  }
};

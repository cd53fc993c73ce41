#pragma once
// Makes a crew member's object name unique and equal on both clients: remote
// calls name interactables by their object names, so the networked identity
// (the same on every client) is appended, without a separator.
#include "engine/core/component.h"

class UniqueBotName : public qv::Component {
 public:
  void start() override;
};

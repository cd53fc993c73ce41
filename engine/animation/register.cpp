/*
 * Ties the registry's string names to the animator class and the three members that data may set.
 */
#include "engine/animation/register.h"

#include "engine/animation/animator.h"

namespace qv {

void registerAnimationComponents(ComponentRegistry& registry) {
  registry.add<Animator>("Animator")
      .field("speed", &Animator::speed)
      .field("applyRootMotion", &Animator::applyRootMotion)
      .field("createRig", &Animator::createRig);
}

}  // namespace qv

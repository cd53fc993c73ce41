/*
 * Puts the tutorial's rules and game type in force before loading its scene, so that the scene's
 * components find them already set.
 */
#include "src/tutorial/launch.h"

#include "engine/core/world.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"

bool LaunchTutorial(qv::World& world, std::shared_ptr<const GameplaySettings> rules) {
  // Position 1 needs at least two scenes, so a list of one is refused.
  if (int(world.scenes().list().size()) <= kTutorialSceneIndex) {
    world.log().error("The scene list has no tutorial scene at position " + std::to_string(kTutorialSceneIndex));
    return false;
  }
  // A copy, so that nothing the tutorial does reaches the caller's record.
  GameplaySettings::setSingleton(world, rules ? rules->Clone() : LoadTutorialSettings(world));
  MatchRoles::of(world).gameType = GameType::Tutorial;
  return world.scenes().load(kTutorialSceneIndex);
}

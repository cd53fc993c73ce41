/*
 * Shows the localized leave-station hint and, on interaction, sets the world's tutorial-finished
 * flag without checking progress or player.
 */
#include "src/tutorial/tutorial_quit.h"

#include "src/localization/stringtable.h"
#include "src/tutorial/tutorial_manager.h"

std::string TutorialQuit::GetHinweis(Interaktion::SpielerInterakt&) {
  return Stringtable::Tutorial(world()).LeaveStation();
}

void TutorialQuit::Interagieren(Interaktion::SpielerInterakt&, float) {
  TutorialManager::setFinishTutorial(world(), true);
}

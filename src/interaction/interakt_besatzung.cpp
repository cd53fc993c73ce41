/*
 * Carries out a press at a crew member: a traitor takes on its appearance, while a player without
 * that role accuses it. The role of the pressing player picks both the hint and the action.
 * Adopting works on the presser's own body, hair and portrait, whereas accusing works on the
 * shared match state, where it either ends the match or raises the count of wrong accusations.
 * Both paths tell the recorder, if there is one.
 */
#include "src/interaction/interakt_besatzung.h"

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/ui/image.h"
#include "src/core/match_progress.h"
#include "src/core/match_recorder.h"
#include "src/core/match_roles.h"
#include "src/crew/bot_aussehen.h"
#include "src/crew/haut_und_haare.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"

namespace Interaktion {

void Interakt_Besatzung::awake() {
  Interagierbar::awake();
  displayOwnerOutline = false;
  UpdateOutline();
  // The flag says whether the body is the local player's own, as AdoptAppearance passes it; here
  // it is fixed to false.
  if (aussehen && MainRenderer) aussehen->Anwenden(*MainRenderer, false);
}

std::string Interakt_Besatzung::GetHinweis(SpielerInterakt& player) {
  const InteractionStrings& texts = Stringtable::Interaction(world());
  return player.istSaboteur ? texts.InteractCrewSaboteur() : texts.InteractCrewSecurity();
}

void Interakt_Besatzung::Interagieren(SpielerInterakt& player, float progress) {
  // Only a whole press counts. The exact comparison is sound because DriveInteraction passes the
  // literal 1, which a float holds without rounding.
  if (progress != 1.0f) return;
  if (player.istSaboteur) AdoptAppearance(player);
  else Beschuldigen();
}

void Interakt_Besatzung::AdoptAppearance(SpielerInterakt& player) {
  if (!aussehen) {
    qv::logAboutSender(world(), qv::LogLevel::Warning, "Interakt_Besatzung: no appearance",
                       "Interakt_Besatzung: no appearance to adopt", object().name());
    return;
  }
  bool own = player.IstEigenerSpieler();
  // A missing body renderer costs only a warning: hair, portrait, recording and sound below still
  // follow.
  if (qv::Renderer* body = player.MainRenderer.get()) aussehen->Anwenden(*body, own);
  else
    qv::logAboutSender(world(), qv::LogLevel::Warning, "Interakt_Besatzung: no body renderer",
                       "Interakt_Besatzung: the player has no body renderer", player.object().name());

  bool tutorial = isTutorial(world());
  if (tutorial || isMasterClient(world())) {
    // Both sides need the hair component; if either lacks it, the hair stays as it is and nothing
    // is logged.
    auto* playerHair = player.object().getComponent<HautUndHaare>();
    auto* crewHair = object().getComponent<HautUndHaare>();
    if (playerHair && crewHair) playerHair->NeuesAussehen(*crewHair);
  }
  // Only the traitor sees its own portrait.
  if (tutorial || own)
    if (qv::SceneObject* portrait = world().find("Image Portrait"))
      if (auto* image = portrait->getComponent<qv::ui::Image>()) image->sprite = aussehen->PortraitIn(world());

  if (MatchRecorder* recorder = MatchRecorder::find(world(), "Interakt_Besatzung"))
    recorder->AddColorChange(aussehen->color);
  qv::playClipAtPoint(world(), soundKleidung, player.object().position());
}

void Interakt_Besatzung::Beschuldigen() {
  MatchProgress* progress = MatchProgress::current(world());
  if (!progress) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "Interakt_Besatzung: no match state",
                       "Interakt_Besatzung: no match state to accuse in", object().name());
    return;
  }
  // Recorded before its effects: the right one ends the match, and the
  // recorder takes nothing after the end.
  if (MatchRecorder* recorder = MatchRecorder::find(world(), "Interakt_Besatzung"))
    recorder->AddAccusation(&object(), istSaboteur);
  // This is the accused object's own flag, not that of the presser, which Interagieren has already
  // tested.
  if (istSaboteur) {
    qv::logAboutSender(world(), qv::LogLevel::Info, "Interakt_Besatzung: marked",
                       "<color=red>Marked as traitor: " + object().name() + "</color>", object().name());
    progress->TraitorAccused();
    progress->GameOver(false, kCorrectReason);
  } else {
    // Nothing here remembers who was accused before, so two presses at the same innocent crew
    // member take the count from 0 to 2.
    progress->SetWrongAccusations(progress->wrongAccusations() + 1);
  }
}

}  // namespace Interaktion

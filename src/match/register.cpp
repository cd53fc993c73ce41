/*
 * Ties the names of the match component types and their fields to classes and members, so that
 * loaded data can create and fill them. A sprite given by name needs a lookup, so it has its own
 * reader.
 */
#include "src/match/register.h"

#include "engine/core/registry.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "src/crew/bot_aussehen.h"
#include "src/match/camera_focus_saboteur.h"
#include "src/match/player_messages.h"
#include "src/match/spieler_network_setup.h"

void registerMatchComponents(qv::ComponentRegistry& registry) {
  registry.add<PlayerMessages>("PlayerMessages").field("canvasWaiting", &PlayerMessages::canvasWaiting);
  registry.add<SpielerNetworkSetup>("SpielerNetworkSetup")
      .field("FirstPersonCharacterCamera", &SpielerNetworkSetup::FirstPersonCharacterCamera)
      .field("aussehenKap", &SpielerNetworkSetup::aussehenKap)
      .field("MainRenderer", &SpielerNetworkSetup::MainRenderer)
      .custom("ButtonInteractMobile", [](SpielerNetworkSetup& s, const qv::Json& j, qv::LoadContext& ctx) {
        // Null clears the sprite and counts as read, while any other value that is not a string is
        // refused with false.
        if (j.is_null()) {
          s.ButtonInteractMobile.reset();
          return true;
        }
        if (!j.is_string()) return false;
        s.ButtonInteractMobile = qv::RenderAssets::of(s.world()).sprite(j.get<std::string>());
        // An unknown sprite name is reported through the load context but still returns true, and
        // the sprite stays empty.
        if (!s.ButtonInteractMobile) ctx.error("sprite \"" + j.get<std::string>() + "\" does not exist");
        return true;
      });
  registry.add<CameraFocusSaboteur>("CameraFocusSaboteur")
      .field("speed", &CameraFocusSaboteur::speed)
      .field("weichHeit", &CameraFocusSaboteur::weichHeit);
}

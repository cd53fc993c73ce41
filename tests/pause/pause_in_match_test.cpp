// The pause menu in a match between two clients: it pauses one player's
// controls but not the match, and leaving through it takes that player home
// without a disconnection report.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "src/game/game_world.h"
#include "src/game/two_client_match.h"
#include "src/net/qv_network_manager.h"
#include "src/pause/pause_menu.h"
#include "src/player/fp_controller.h"
#include "tests/pause/pause_fixture.h"

namespace {

// A missing object or label reads as empty text. Two such reads are equal, so the clock check
// below fails on a wrong path instead of passing.
std::string shownText(qv::World& world, const std::string& path) {
  qv::SceneObject* o = world.find(path);
  auto* text = o ? o->getComponent<qv::ui::Text>() : nullptr;
  return text ? text->text : "";
}

// The expectation does not end the test, so the origin is returned to let the caller go on without
// a null pointer.
qv::Vec3 localPlayerPosition(qv::World& world) {
  qv::SceneObject* player = world.find("MeinPlayer");
  EXPECT_NE(player, nullptr);
  return player ? player->position() : qv::Vec3{};
}

// Where the local player's first-person camera looks.
qv::Quat viewOf(qv::World& world) {
  // Each link from player to controller to camera may be null and is tested before the next is
  // followed; a break anywhere ends in the one failure below.
  qv::SceneObject* player = world.find("MeinPlayer");
  auto* controller = player ? player->getComponent<FPController>() : nullptr;
  qv::Camera* camera = controller ? controller->m_Camera.get() : nullptr;
  EXPECT_NE(camera, nullptr);
  return camera ? camera->object().rotation() : qv::Quat{};
}

// For unit quaternions the dot product is the cosine of half the angle between them. The absolute
// value is needed because q and -q are the same rotation, and the cap at 1 keeps a rounding error
// from making acos return NaN. A product of 0.7071 gives 2 * 0.7854 radians, which is 90 degrees.
float degreesBetween(qv::Quat a, qv::Quat b) {
  float d = std::abs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2 * std::acos(std::min(d, 1.0f)) * 57.29578f;
}

}  // namespace

TEST(PauseMenuInMatch, PausesOnlyThisPlayersControlsAndLeavingGoesHomeWithoutADisconnection) {
  TwoClientMatch match(TwoClientMatchOptions{});
  ASSERT_TRUE(match.startMatch());
  qv::World& security = match.security();
  auto input = std::make_shared<qv::ScriptedInput>();
  security.input().addSource(input);
  auto steps = [&](int n) {
    for (int i = 0; i < n; ++i) match.step();
  };

  input->tap("Cancel");
  steps(1);
  ASSERT_TRUE(PauseMenu::Aktiv(security));
  EXPECT_FALSE(PauseMenu::Aktiv(match.traitor()));

  // Paused: walking and looking move nothing, and the match clock goes on.
  input->setAxis("Vertical", 1);
  // Both axes stay held until after the menu closes, so the same input that moves nothing while
  // paused has to move the player afterwards.
  input->setAxis("Mouse X", 1);
  qv::Vec3 before = localPlayerPosition(security);
  qv::Quat viewBefore = viewOf(security);
  std::string clockBefore = shownText(security, "Canvas Overlay/Zeit");
  steps(120);
  EXPECT_LT(qv::distance(localPlayerPosition(security), before), 1e-3f);
  EXPECT_LT(degreesBetween(viewOf(security), viewBefore), 0.01f);
  EXPECT_NE(shownText(security, "Canvas Overlay/Zeit"), clockBefore);

  input->tap("Cancel");
  steps(90);
  EXPECT_FALSE(PauseMenu::Aktiv(security));
  // Still measured from the position taken during the pause, where the player stood until the menu
  // closed.
  EXPECT_GT(qv::distance(localPlayerPosition(security), before), 0.3f) << "walks again after continuing";
  EXPECT_GT(degreesBetween(viewOf(security), viewBefore), 1.0f) << "looks around again after continuing";
  // Let go before the menu is opened again, so that no walking or turning is mixed into the
  // leaving part.
  input->setAxis("Vertical", 0);
  input->setAxis("Mouse X", 0);

  QVNetworkManager* manager = QVNetworkManager::singleton(security);
  ASSERT_NE(manager, nullptr);
  // The flag has to be true beforehand, or finding it false after the click would prove nothing.
  ASSERT_TRUE(manager->lastGameDisconnected) << "set while a match is on";
  input->tap("Cancel");
  steps(1);
  qv::SceneObject* leave = security.find("Canvas Overlay/Pause/PanelStart/Verlassen");
  ASSERT_NE(leave, nullptr);
  ASSERT_TRUE(qv::ui::EventSystem::of(security).clickAt(*leave));
  steps(1);
  // Checked once right after the click and again in the main menu, because the closing of the
  // match in between must not set it back.
  EXPECT_FALSE(manager->lastGameDisconnected);
  ASSERT_TRUE(match.runUntil([&] { return security.scenes().activeName() == "MainMenu"; }, 10));
  EXPECT_FALSE(manager->lastGameDisconnected) << "the main menu would report a lost connection";
}

TEST(PauseMenu, LeavingTheTutorialLoadsTheMainMenu) {
  PauseWorld w(GameType::Tutorial);
  w.escape();
  w.click("Canvas Overlay/Pause/PanelStart/Verlassen");
  w.frames();
  EXPECT_EQ(w.world->scenes().activeName(), "MainMenu");
}

TEST(MenuEinstellungen, MainMenuButtonStoresTheSensitivityAndLoadsTheMainMenu) {
  PauseWorld w;
  w.sensitivity() = 4.2f;
  w.escape();
  w.click(kPause + "PanelStart/Einstellungen");
  // Opening the menu has already stored the value. With the key deleted, stored() gives -1, so the
  // 4.2 found below can come only from the button's handler.
  w.world->settings().deleteKey(Data::Settings::kSensitivityKey);
  ASSERT_EQ(w.stored(), -1);
  // The handler is called by its message name on the object that carries it, without a click on a
  // widget.
  w.object(kSettings + "Empfindlichkeit").sendMessage("ButtonHauptmenü_Click");
  EXPECT_FLOAT_EQ(w.stored(), 4.2f);
  w.frames();
  EXPECT_EQ(w.world->scenes().activeName(), "MainMenu");
}

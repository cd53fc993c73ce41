#pragma once
// The main menu's controller, on "MainMenuCanvasOverlay": the start screen
// with its two columns, the choose-side panel, the enter-key popup, the
// launch with the spaceship's fly-away, and the errors the connection manager
// reports. The scene's buttons call its operations by name.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/math/types.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "src/core/game_type.h"
#include "src/net/connection_menu.h"

namespace qv {
struct Sprite;
}
class GameplaySettings;
class QVNetworkManager;

class MenuStart : public qv::Component, public ConnectionMenu {
 public:
  enum class RightColumnContent { Empty = 0, Credits = 1, SearchGames = 2 };

  static constexpr double kFlyAwaySeconds = 1.5;
  static constexpr float kFlyAwaySpeed = 80;
  static constexpr double kLoadingFrameSeconds = 0.7;

  // ---- set in scene data ----
  qv::Ref<qv::ui::TextInput> roomInputField;
  qv::Ref<qv::SceneObject> enterKeyPopup;
  qv::Ref<qv::ui::Button> popupJoinGameButton;
  qv::Ref<qv::ui::Button> popupWatchGameButton;
  qv::Ref<qv::ui::Image> imgDrehen;
  std::vector<std::string> sprLaden;  // sprite names of the loading animation's frames
  qv::Ref<qv::SceneObject> leftColumn;
  qv::Ref<qv::SceneObject> creditsText;  // the credits' panel with their text widget
  qv::Ref<qv::SceneObject> searchGames;
  qv::Ref<qv::SceneObject> spaceship;
  qv::Ref<qv::SceneObject> menuStartGame;
  qv::Ref<qv::SceneObject> menuGameplay;
  qv::Ref<qv::ui::Text> chooseSideInstructions;
  qv::Ref<qv::SceneObject> buttonPlayOnline;
  qv::Ref<qv::SceneObject> buttonPrivateGame;
  qv::Ref<qv::SceneObject> cancelJoinButton;
  qv::Ref<qv::SceneObject> connectionStatusText;
  qv::Ref<qv::ui::Text> txtVersion;
  qv::Ref<qv::SceneObject> settingsPanel;  // the same panel as the pause menu's
  // The people named in the credits.
  std::vector<std::string> authorNames{"Ilka Marwen", "Tobit Sandrell"};

  // ---- state ----
  std::shared_ptr<GameplaySettings> defaultGamePlaySettings;
  std::shared_ptr<GameplaySettings> tutorialGamePlaySettings;
  qv::Vec3 spaceshipStartPosition;
  bool blockInput = false;
  qv::RoutineHandle ladeAnimRoutine;
  bool privateGame = false;

  RightColumnContent content() const { return content_; }
  void setContent(RightColumnContent value);
  QVNetworkManager* networkManager() const;

  // ---- operations of the scene's controls ----
  void Tutorial();
  void BtnOnlineGame();
  void BtnPrivateGame();
  void BtnTraitor();
  void BtnSecurity();
  void OnPopupEnterKey(const std::string& text);
  void EnterKeyPopupFindGame();
  // Watches the game of the key as a spectator.
  void EnterKeyPopupWatchGame();
  void BtnEnterKeyPopupCancel();
  void Credits();
  void Back();
  void CancelJoin();
  void QuitGame();
  // The settings panel over the start screen, and back (its back button, escape).
  void Einstellungen();
  void EinstellungenSchliessen();

  // ---- operations of other parts ----
  void Host(GameType gameType);
  // watch: as a spectator of the game of room (a key is needed then).
  void Join(const std::string& room, bool watch = false);
  void updateConnectionUI(bool connected) override;
  void ShowErrorMessage(const std::string& error, bool boolGoToPrivateMenuAfter) override;

  void awake() override;
  void start() override;
  void update() override;

 private:
  qv::Routine StartMitSpaceship(GameType gameType);
  qv::Routine SpaceshipFlyAway();
  qv::Routine LadeAnimation();
  void showChooseSide(bool privateMatch, const std::string& instructions);
  void offerOperations();

  RightColumnContent content_ = RightColumnContent::Empty;
  std::vector<std::shared_ptr<const qv::Sprite>> frames_;
};

// What the menu's spaceship does on its own: a slow hover about where it was
// placed. The fly-away switches it off.
class SpaceshipHover : public qv::Component {
 public:
  float amplitude = 0.15f;  // metres up and down
  float period = 4;         // seconds
  void start() override;
  void update() override;

 private:
  qv::Vec3 origin_;
  double began_ = 0;
};

/*
 * Drives the start screen by showing and hiding scene panels and by turning button presses into
 * requests to QVNetworkManager. Hosting runs through StartMitSpaceship, which flies the ship away
 * before it asks for a room; joining runs through Join, which starts the loading animation and
 * hands the search to the manager. Results come back through updateConnectionUI and
 * ShowErrorMessage, and the latter restores the start screen after a failure. blockInput is the
 * shared lock: a launch sets it, ShowErrorMessage clears it, and Host and Join start nothing while
 * it is set. privateGame decides what the two choose-side buttons do.
 */
#include "src/menu/menu_start.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/render/render_assets.h"
#include "src/core/gameplay_settings.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"
#include "src/menu/error_popup.h"
#include "src/net/qv_network_manager.h"
#include "src/net/room_key.h"
#include "src/tutorial/launch.h"

namespace {

void show(const qv::Ref<qv::SceneObject>& object, bool shown) {
  if (qv::SceneObject* o = object.get()) o->setActive(shown);
}

void setUsable(const qv::Ref<qv::SceneObject>& object, bool usable) {
  if (qv::SceneObject* o = object.get())
    if (auto* button = o->getComponent<qv::ui::Button>()) button->interactable = usable;
}

}  // namespace

QVNetworkManager* MenuStart::networkManager() const { return QVNetworkManager::singleton(world()); }

// ---------------------------------------------------------------- lifecycle

void MenuStart::awake() {
  offerOperations();
  setContent(RightColumnContent::Empty);
  // ShowErrorMessage puts the ship back here after a failed launch, so the position has to be
  // taken before a flight moves it.
  if (qv::SceneObject* ship = spaceship.get()) spaceshipStartPosition = ship->position();
  if (qv::ui::Text* version = txtVersion.get()) version->text += " " + world().platform().version();
  // Phones and browsers close the program themselves; a desktop program offers to.
  if (!world().platform().offersQuit())
    if (qv::SceneObject* quit = world().find("Button Quit")) world().destroy(quit);
  defaultGamePlaySettings = GameplaySettings::PublicDefault();
  tutorialGamePlaySettings = LoadTutorialSettings(world());
  auto& assets = qv::RenderAssets::of(world());
  // Names that yield no sprite are skipped, so frames_ can be shorter than sprLaden, or empty.
  // LadeAnimation therefore counts by frames_.
  for (const std::string& name : sprLaden)
    if (auto sprite = assets.sprite(name)) frames_.push_back(std::move(sprite));
}

void MenuStart::start() {
  world().input().setPointerLocked(false);
  if (qv::SceneObject* credits = creditsText.get())
    if (auto* text = credits->getComponentInChildren<qv::ui::Text>(true)) {
      std::string first = authorNames.size() > 0 ? authorNames[0] : "";
      std::string second = authorNames.size() > 1 ? authorNames[1] : "";
      text->text = FormatText(Stringtable::MainMenu(world()).CreditsText(), {"Quorvane", "Kestrune", first, second});
    }
  // A record that is already set is kept. After this line a singleton exists, which
  // StartMitSpaceship relies on when it dereferences it.
  if (!GameplaySettings::hasSingleton(world())) GameplaySettings::setSingleton(world(), defaultGamePlaySettings);
  QVNetworkManager* manager = networkManager();
  // The manager outlives the menu: a menu loaded again learns the state it missed.
  updateConnectionUI(manager && manager->QVConnected);
  // SpawnSelf sets this flag once both players are in the room, so a menu that opens with it still
  // set reports the last match as cut off.
  if (manager && manager->lastGameDisconnected)
    ShowErrorMessage(Stringtable::MainMenu(world()).Disconnected(), false);
}

void MenuStart::update() {
  // The settings panel comes first and returns, so one press of Cancel closes it without also
  // stopping a search. While blockInput is set neither branch runs.
  if (!blockInput && world().input().buttonDown("Cancel") && settingsPanel && settingsPanel->activeSelf()) {
    EinstellungenSchliessen();
    return;
  }
  if (!blockInput && world().input().buttonDown("Cancel")) {
    CancelJoin();
    Back();
  }
}

// The strings are the names the scene's buttons call, so renaming a method must leave its string
// as it is.
void MenuStart::offerOperations() {
  auto plain = [this](const char* name, void (MenuStart::*op)()) {
    offer(name, [this, op](const qv::MessageArg&) { (this->*op)(); });
  };
  plain("Tutorial", &MenuStart::Tutorial);
  plain("BtnOnlineGame", &MenuStart::BtnOnlineGame);
  plain("BtnPrivateGame", &MenuStart::BtnPrivateGame);
  plain("BtnTraitor", &MenuStart::BtnTraitor);
  plain("BtnSecurity", &MenuStart::BtnSecurity);
  plain("EnterKeyPopupFindGame", &MenuStart::EnterKeyPopupFindGame);
  plain("EnterKeyPopupWatchGame", &MenuStart::EnterKeyPopupWatchGame);
  plain("BtnEnterKeyPopupCancel", &MenuStart::BtnEnterKeyPopupCancel);
  plain("Credits", &MenuStart::Credits);
  plain("Back", &MenuStart::Back);
  plain("CancelJoin", &MenuStart::CancelJoin);
  plain("QuitGame", &MenuStart::QuitGame);
  plain("Einstellungen", &MenuStart::Einstellungen);
  plain("EinstellungenSchliessen", &MenuStart::EinstellungenSchliessen);
  // A call by name carries no text: the field is read where it is.
  offer("OnPopupEnterKey", [this](const qv::MessageArg&) {
    OnPopupEnterKey(roomInputField ? roomInputField->text : std::string());
  });
}

// ---------------------------------------------------------------- right column

void MenuStart::setContent(RightColumnContent value) {
  content_ = value;
  // Both panels are set from the one value, so at most one of them shows and Empty hides both.
  show(creditsText, value == RightColumnContent::Credits);
  show(searchGames, value == RightColumnContent::SearchGames);
}

// ---------------------------------------------------------------- operations of the controls

void MenuStart::Tutorial() {
  if (!blockInput) startRoutine(StartMitSpaceship(GameType::Tutorial));
}

void MenuStart::BtnOnlineGame() { showChooseSide(false, Stringtable::MainMenu(world()).OnlineGameInstructions()); }

void MenuStart::BtnPrivateGame() { showChooseSide(true, Stringtable::MainMenu(world()).PrivateGameInstructions()); }

void MenuStart::showChooseSide(bool privateMatch, const std::string& instructions) {
  // The online and the private game share this panel; BtnTraitor and BtnSecurity read the flag
  // later to tell them apart.
  privateGame = privateMatch;
  show(menuStartGame, true);
  show(leftColumn, false);
  setContent(RightColumnContent::Empty);
  if (qv::ui::Text* line = chooseSideInstructions.get()) line->text = instructions;
}

void MenuStart::BtnTraitor() {
  if (privateGame) {
    show(menuStartGame, false);
    show(menuGameplay, true);
    return;
  }
  // An online game plays by a clone of the public defaults, so a later change to the singleton
  // leaves defaultGamePlaySettings as it was for the next game.
  GameplaySettings::setSingleton(world(), defaultGamePlaySettings->Clone());
  Host(GameType::MultiplayerHost);
}

void MenuStart::BtnSecurity() {
  if (privateGame) {
    show(enterKeyPopup, true);
    // The field may hold text from before, so the buttons are matched to it on opening instead of
    // waiting for the first change.
    OnPopupEnterKey(roomInputField ? roomInputField->text : std::string());
    return;
  }
  Join("");
}

void MenuStart::OnPopupEnterKey(const std::string& text) {
  for (const auto& button : {popupJoinGameButton, popupWatchGameButton})
    if (qv::ui::Button* b = button.get()) b->interactable = !TrimmedRoomKey(text).empty();
}

void MenuStart::EnterKeyPopupFindGame() {
  std::string key = TrimmedRoomKey(roomInputField ? roomInputField->text : std::string());
  // The button is unusable without a key; Enter in the field must not get round that.
  if (key.empty()) return;
  show(enterKeyPopup, false);
  Join(key);
}

void MenuStart::EnterKeyPopupWatchGame() {
  std::string key = TrimmedRoomKey(roomInputField ? roomInputField->text : std::string());
  if (key.empty()) return;
  show(enterKeyPopup, false);
  Join(key, true);
}

void MenuStart::BtnEnterKeyPopupCancel() { show(enterKeyPopup, false); }

void MenuStart::Credits() {
  if (blockInput) return;
  setContent(content_ == RightColumnContent::Credits ? RightColumnContent::Empty : RightColumnContent::Credits);
}

void MenuStart::Back() {
  show(menuStartGame, false);
  show(leftColumn, true);
}

void MenuStart::CancelJoin() {
  if (QVNetworkManager* manager = networkManager()) manager->StopJoin();
  show(cancelJoinButton, false);
  setContent(RightColumnContent::Empty);
  show(leftColumn, true);
}

void MenuStart::Einstellungen() {
  if (blockInput) return;
  setContent(RightColumnContent::Empty);
  show(leftColumn, false);
  show(settingsPanel, true);
}

void MenuStart::EinstellungenSchliessen() {
  // update() comes through here on Cancel too, so Speichern runs on that way out as well as on the
  // back button.
  Data::Settings::Speichern(world());
  show(settingsPanel, false);
  show(leftColumn, true);
}

void MenuStart::QuitGame() {
  world().log().info("Game quit.");
  world().platform().quit();
}

// ---------------------------------------------------------------- hosting and joining

void MenuStart::Host(GameType gameType) {
  // Cleared ahead of the blockInput check, so even a call that starts nothing drops it. The
  // manager's onLeftRoom reads it to choose between the replay scene and the main menu.
  if (QVNetworkManager* manager = networkManager()) manager->shouldShowReplay = false;
  if (blockInput) return;
  startRoutine(StartMitSpaceship(gameType));
  show(menuStartGame, false);
}

// An empty room means a random search, whatever watch says, because emptiness is tested first. The
// popup's handlers return on an empty key, so a request to watch that comes from them has one.
void MenuStart::Join(const std::string& room, bool watch) {
  QVNetworkManager* manager = networkManager();
  if (manager) manager->shouldShowReplay = false;
  if (blockInput) return;
  show(menuStartGame, false);
  show(leftColumn, false);
  show(cancelJoinButton, true);
  setContent(content_ == RightColumnContent::SearchGames ? RightColumnContent::Empty
                                                         : RightColumnContent::SearchGames);
  if (content_ == RightColumnContent::SearchGames) {
    // LadeAnimation never returns by itself. Without this stop a second search would leave two
    // loops changing the same image.
    if (ladeAnimRoutine) stopRoutine(ladeAnimRoutine);
    ladeAnimRoutine = startRoutine(LadeAnimation());
  }
  if (!manager) {
    ShowErrorMessage(Stringtable::MainMenu(world()).NoInternet(), false);
    return;
  }
  // The manager owns the search, so its retries and CancelJoin's stop meet one routine.
  if (room.empty()) manager->StartRandomSearch();
  else if (watch) manager->TryWatchGame(room);
  else manager->TryJoinGame(room);
}

qv::Routine MenuStart::StartMitSpaceship(GameType gameType) {
  blockInput = true;
  setContent(RightColumnContent::Empty);
  QVNetworkManager* manager = networkManager();
  // Without a connection the flight is skipped, since the manager's Host would refuse anyway, and
  // the error appears at once. The tutorial flies regardless, as it needs no room.
  if ((manager && manager->QVConnected) || gameType == GameType::Tutorial) {
    startRoutine(SpaceshipFlyAway());
    // This wait runs beside the flight and does not depend on it: at 80 units a second for 1.5
    // seconds the ship covers about 120 units before the launch goes on.
    co_await qv::wait::seconds(kFlyAwaySeconds);
  }
  // Looked up again because a pointer taken before the wait may no longer be valid after it.
  manager = networkManager();
  if (gameType == GameType::Tutorial) {
    LaunchTutorial(world(), tutorialGamePlaySettings);
    co_return;
  }
  // False means no room was requested. True still leaves the outcome open: a key already in use is
  // reported later through onRoomFailed.
  if (!manager || !manager->Host(gameType, *GameplaySettings::singleton(world())))
    ShowErrorMessage(Stringtable::MainMenu(world()).NoInternet(), false);
}

qv::Routine MenuStart::SpaceshipFlyAway() {
  qv::SceneObject* ship = spaceship.get();
  if (!ship) co_return;
  // The hover sets the ship's position from its own origin on each update, which would undo the
  // flight's movement.
  if (auto* hover = ship->getComponent<SpaceshipHover>()) hover->setEnabled(false);
  // The ship is fetched through the reference again after each frame, and the loop ends once that
  // yields nothing. A raw pointer kept across the wait could outlive the ship.
  qv::Ref<qv::SceneObject> held = ship;
  while (qv::SceneObject* s = held.get()) {
    // The forward direction taken in the ship's own axes, as the ship has always flown.
    s->translate(s->forward() * (kFlyAwaySpeed * world().time().deltaTime), false);
    co_await qv::wait::nextFrame();
  }
}

qv::Routine MenuStart::LadeAnimation() {
  qv::Ref<qv::ui::Image> image = imgDrehen;
  if (qv::ui::Image* img = image.get()) img->object().setActive(true);
  size_t index = 0;
  while (true) {
    if (qv::ui::Image* img = image.get(); img && !frames_.empty()) {
      img->sprite = frames_[index];
      // With 3 frames the index runs 0, 1, 2, 0, and at 0.7 seconds each one round takes 2.1
      // seconds. The check for empty frames_ also keeps this modulo from dividing by zero.
      index = (index + 1) % frames_.size();
    }
    co_await qv::wait::seconds(kLoadingFrameSeconds);
  }
}

// ---------------------------------------------------------------- reports of the connection manager

void MenuStart::updateConnectionUI(bool connected) {
  show(connectionStatusText, !connected);
  setUsable(buttonPlayOnline, connected);
  setUsable(buttonPrivateGame, connected);
}

void MenuStart::ShowErrorMessage(const std::string& error, bool boolGoToPrivateMenuAfter) {
  setContent(RightColumnContent::Empty);
  show(cancelJoinButton, false);
  show(enterKeyPopup, false);
  show(leftColumn, true);
  if (auto* popup = world().findComponent<ErrorPopup>(true)) popup->ShowPopup(error);
  // The order matters: BtnPrivateGame sets privateGame, which makes BtnTraitor open the rules
  // screen. Without the first call BtnTraitor could take its online branch and host a public game.
  if (boolGoToPrivateMenuAfter) {
    BtnPrivateGame();
    BtnTraitor();
  }
  if (qv::SceneObject* ship = spaceship.get()) ship->setPosition(spaceshipStartPosition);
  // Releases the lock StartMitSpaceship took, so the player can try again.
  blockInput = false;
}

// ---------------------------------------------------------------- the spaceship's hover

void SpaceshipHover::start() {
  origin_ = object().localPosition();
  began_ = world().time().time;
}

void SpaceshipHover::update() {
  double t = world().time().time - began_;
  // The lift is added to the fixed origin_, not to the last position, so no error builds up. With
  // amplitude 0.15 and period 4 it is 0 at the start, 0.15 after 1 second, 0 after 2 and -0.15
  // after 3. The period must not be zero.
  float lift = amplitude * float(std::sin(2 * 3.14159265358979 * t / period));
  object().setLocalPosition(origin_ + qv::Vec3{0, lift, 0});
}

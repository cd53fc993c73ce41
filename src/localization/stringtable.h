#pragma once
// The string table: every text a player reads, in ten named groups, with the
// English texts built in. A world holds the table in force and the tables of
// the language files; code reads a text through the group accessors at the
// moment it needs it, and keeps no text across a change of language:
//
//   Stringtable::StationStatus(world).TimeIsUp()
//
// A key "Group.Entry" names one text; GetByName resolves it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {
class Component;
class World;
}

// The entries of each group in their order, as X(Entry, field, built-in text).
// The field name is the language files' member name; the entry name is the
// accessor and the name in keys. "\n" is a line break; trailing blanks count.

// MainMenu (MainMenuStrings, 32)
#define QV_MAIN_MENU_ENTRIES(X) \
  X(Tutorial, tutorial, "Tutorial") \
  X(Host, host, "Traitor") \
  X(Join, join, "Security") \
  X(CreditsButton, creditsButton, "Credits") \
  X(CreditsText, creditsText, "{0}\n\nA game made by\n{1}\n\n{2}\nand\n{3}") \
  X(QuitGame, quitGame, "Quit") \
  X(Multiplayer, multiplayer, "Play Online") \
  X(BackButton, backButton, "Back") \
  X(PrivateGameInstructions, privateGameInstructions, "Private Game: Choose your Side") \
  X(Cancel, cancel, "Cancel") \
  X(SearchGames, searchGames, "Search for running games") \
  X(TraitorInfo, traitorInfo, "Imitate the NPCs to maintain your cover and steal as much data from the terminals as you can") \
  X(SecurityInfo, securityInfo, "Find the traitor as soon as possible") \
  X(RateTitle, rateTitle, "Enjoying Quorvane?") \
  X(RateText, rateText, "If you like our game, please take a moment to rate it in the Play Store.") \
  X(RateNow, rateNow, "Rate now") \
  X(Dismiss, dismiss, "No thanks") \
  X(Disconnected, disconnected, "Disconnected") \
  X(GoOn, goOn, "Continue") \
  X(Version, version, "Version") \
  X(WatchReplay, watchReplay, "Watch Replay") \
  X(NoInternet, noInternet, "The connection to the server failed") \
  X(PrivateMatch, privateMatch, "Private Game") \
  X(EnterKey, enterKey, "Enter Key") \
  X(EnterKeyInfo, enterKeyInfo, "Enter key. Only players using that key will be able to join.") \
  X(OnlineGameInstructions, onlineGameInstructions, "Online Game: Choose your Side") \
  X(JoinGame, joinGame, "Join Game") \
  X(EnterKeyPopupInfo, enterKeyPopupInfo, "Enter key to join the game.") \
  X(KeyInvalid, keyInvalid, "A game with this key does not exist.") \
  X(Connecting, connecting, "Connecting...") \
  X(Watch, watch, "Watch") \
  X(WatchRefused, watchRefused, "This game allows no spectators.")

// GameplayMenu (GameplayMenuStrings, 17)
#define QV_GAMEPLAY_MENU_ENTRIES(X) \
  X(Title, title, "Host Game: Gameplay Settings") \
  X(TimeLimit, timeLimit, "Time Limit") \
  X(UploadGoal, uploadGoal, "Upload Goal") \
  X(CarryLimit, carryLimit, "Carry Limit") \
  X(AllowHeadTurn, allowHeadTurn, "Allow Head Turn") \
  X(AllowedAccusations, allowedAccusations, "Allowed Accusations") \
  X(BlueBots, blueBots, "Number of Blues") \
  X(GreenBots, greenBots, "Number of Greens") \
  X(YellowBots, yellowBots, "Number of Yellows") \
  X(KeyAlreadyExists, keyAlreadyExists, "A game with this key already exists. Please use a different key. ") \
  X(PresetCustom, presetCustom, "Custom") \
  X(PresetDefault, presetDefault, "Classic") \
  X(PresetGreenOnly, presetGreenOnly, "Only Green") \
  X(PresetQuick, presetQuick, "Quick") \
  X(PresetLong, presetLong, "Long") \
  X(AllowSpectators, allowSpectators, "Allow Spectators") \
  X(SpectatorDelay, spectatorDelay, "Spectator Delay")

// SettingsMenu (SettingsMenuStrings, 10)
#define QV_SETTINGS_MENU_ENTRIES(X) \
  X(Back, back, "Back") \
  X(Sensitivity, sensitivity, "Sensitivity") \
  X(MusicVolume, musicVolume, "Music Volume") \
  X(Settings, settings, "Settings") \
  X(Volume, volume, "Volume") \
  X(SoundOff, soundOff, "Sound is off: no sound device") \
  X(ColourBlindCrew, colourBlindCrew, "Crew patterns") \
  X(On, on, "On") \
  X(Off, off, "Off") \
  X(LanguageName, languageName, "English")

// Interaction (InteractionStrings, 15)
#define QV_INTERACTION_ENTRIES(X) \
  X(DefaultMessage, defaultMessage, "Interact") \
  X(InteractCrewSaboteur, interactCrewSaboteur, "Change appearance") \
  X(InteractCrewSecurity, interactCrewSecurity, "Blame") \
  X(InteractCrewWrong, interactCrewWrong, "You got the wrong person.") \
  X(InteractCrewWrongMax, interactCrewWrongMax, "Too many wrong attempts.") \
  X(InteractCrewCorrect, interactCrewCorrect, "We found the traitor!") \
  X(DownloadData, downloadData, "Download data") \
  X(ExposureWarning, exposureWarning, "Warning: Exposure in {0}") \
  X(NoDataAvailable, noDataAvailable, "No data available") \
  X(MaxDataReached, maxDataReached, "Upload data first") \
  X(UploadData, uploadData, "Upload data") \
  X(SecuritySenderInfo, securitySenderInfo, "Traitor uploaded") \
  X(GameOverRunning, gameOverRunning, "The Security caught you running.") \
  X(GameOverInteract, gameOverInteract, "The Security caught you interacting.") \
  X(GameOverStay, gameOverStay, "You were standing for too long close to a device.")

// Tutorial (TutorialStrings, 8)
#define QV_TUTORIAL_ENTRIES(X) \
  X(DownloadData1, downloadData1, "Download all the data you can get!") \
  X(InteractControlsKeyboard, interactControlsKeyboard, "(Hold or press E or the left mouse key)") \
  X(UploadData1, uploadData1, "Now upload your collected data.") \
  X(UploadData2, uploadData2, "Collect and upload more data.") \
  X(ReadyToQuit, readyToQuit, "Interact with the security guard.") \
  X(ChangeAppearance, changeAppearance, "Interact with a crew member to adopt his appearance.") \
  X(Finish, finish, "Tutorial completed!") \
  X(LeaveStation, leaveStation, "Leave the space station")

// StationStatus (StationStatusStrings, 9)
#define QV_STATION_STATUS_ENTRIES(X) \
  X(SecurityWon, securityWon, "The security won.") \
  X(SaboteurWon, saboteurWon, "The traitor won.") \
  X(SaboteurUploadStep, saboteurUploadStep, "The traitor has already uploaded {0}") \
  X(TraitorDiscovered, traitorDiscovered, "Traitor discovered") \
  X(TimeIsUp, timeIsUp, "The traitor didn't leak enough data.") \
  X(SaboteurWonUpload, saboteurWonUpload, "The traitor leaked enough data.") \
  X(Watching, watching, "Watching: {0}") \
  X(Reconnecting, reconnecting, "Reconnecting…") \
  X(OtherReconnecting, otherReconnecting, "The other player is reconnecting…")

// CameraDrive (CameraDriveStrings, 1)
#define QV_CAMERA_DRIVE_ENTRIES(X) \
  X(WaitingForPlayers, waitingForPlayers, "Waiting for players...")

// PauseMenu (PauseMenuStrings, 6)
#define QV_PAUSE_MENU_ENTRIES(X) \
  X(Cancel, cancel, "Continue") \
  X(Settings, settings, "Settings") \
  X(LeaveGame, leaveGame, "Leave Game") \
  X(ControlsKeyboard, controlsKeyboard, "Move: W A S D or the arrow keys\nLook: mouse (click into the view)\nRun: Shift    Interact: E or left mouse button\nLook over the shoulder: Q    Pause: Escape") \
  X(ControlsGamepad, controlsGamepad, "Move: left stick    Look: right stick\nRun: right shoulder button    Interact: A\nLook over the shoulder: left shoulder button\nPause: Start") \
  X(ControlsTouch, controlsTouch, "Move: the joystick on the left\nLook: drag a finger on the right\nInteract, run, look over the shoulder:\nthe buttons on the screen")

// ReplayView (ReplayViewStrings, 3)
#define QV_REPLAY_VIEW_ENTRIES(X) \
  X(Upload, upload, "Upload") \
  X(Download, download, "Download") \
  X(Heading, heading, "Replay")

// Tips (TipsStrings, 15)
#define QV_TIPS_ENTRIES(X) \
  X(BlueHeadTwist, blueHeadTwist, "Only blue crew members occasionally twist their heads.") \
  X(DownloadSpeed, downloadSpeed, "Different devices have different download speeds.") \
  X(ChangeColor, changeColor, "Don't forget to change your crew color from time to time.") \
  X(GreenWaitLonger, greenWaitLonger, "Green crew members tend to wait longer before windows and devices.") \
  X(DontSprint, dontSprint, "The crew members can't sprint.") \
  X(MoveBots, moveBots, "Traitors push crew members away when too close.") \
  X(TraitorWindows, traitorWindows, "Traitor, act like the crew members: Watch out of windows sometimes.") \
  X(TraitorWalk, traitorWalk, "Traitor, act like the crew members: Walk slowly and on straight lines.") \
  X(SecurityInspect, securityInspect, "As the security, take a look at the devices to see what was downloaded.") \
  X(UploadWarnings, uploadWarnings, "At two points in the game, the security gets the location of the traitor.") \
  X(TraitorDontDownloadMuch, traitorDontDownloadMuch, "Traitor: Don't stay too long in front of devices. That's suspicious.") \
  X(CountCrew, countCrew, "You can count the crew colors to see which group has one member too many.") \
  X(PlayCrossPlatform, playCrossPlatform, "Did you know this game is cross platform? Android, Linux, macOS, Windows, you name it!") \
  X(HeadTwist, headTwist, "Hold Q to twist your head. It may seem weird but it's helpful indeed.") \
  X(Sprint, sprint, "Hold Shift to sprint.")

// The groups in their order, as X(Group, field, class, entry list).
#define QV_STRINGTABLE_GROUPS(X) \
  X(MainMenu, mainMenu, MainMenuStrings, QV_MAIN_MENU_ENTRIES) \
  X(GameplayMenu, gameplayMenu, GameplayMenuStrings, QV_GAMEPLAY_MENU_ENTRIES) \
  X(SettingsMenu, settingsMenu, SettingsMenuStrings, QV_SETTINGS_MENU_ENTRIES) \
  X(Interaction, interaction, InteractionStrings, QV_INTERACTION_ENTRIES) \
  X(Tutorial, tutorial, TutorialStrings, QV_TUTORIAL_ENTRIES) \
  X(StationStatus, stationStatus, StationStatusStrings, QV_STATION_STATUS_ENTRIES) \
  X(CameraDrive, cameraDrive, CameraDriveStrings, QV_CAMERA_DRIVE_ENTRIES) \
  X(PauseMenu, pauseMenu, PauseMenuStrings, QV_PAUSE_MENU_ENTRIES) \
  X(ReplayView, replayView, ReplayViewStrings, QV_REPLAY_VIEW_ENTRIES) \
  X(Tips, tips, TipsStrings, QV_TIPS_ENTRIES)

// One entry of a group class: the field with its built-in text and its accessor.
#define QV_STRING_ENTRY(Entry, field, text) \
  std::string field = text;                 \
  const std::string& Entry() const { return field; }

class MainMenuStrings {
 public:
  QV_MAIN_MENU_ENTRIES(QV_STRING_ENTRY)
};

class GameplayMenuStrings {
 public:
  QV_GAMEPLAY_MENU_ENTRIES(QV_STRING_ENTRY)
};

class SettingsMenuStrings {
 public:
  QV_SETTINGS_MENU_ENTRIES(QV_STRING_ENTRY)
};

class InteractionStrings {
 public:
  QV_INTERACTION_ENTRIES(QV_STRING_ENTRY)
};

class TutorialStrings {
 public:
  QV_TUTORIAL_ENTRIES(QV_STRING_ENTRY)
};

class StationStatusStrings {
 public:
  QV_STATION_STATUS_ENTRIES(QV_STRING_ENTRY)
};

class CameraDriveStrings {
 public:
  QV_CAMERA_DRIVE_ENTRIES(QV_STRING_ENTRY)
};

class PauseMenuStrings {
 public:
  QV_PAUSE_MENU_ENTRIES(QV_STRING_ENTRY)
};

class ReplayViewStrings {
 public:
  QV_REPLAY_VIEW_ENTRIES(QV_STRING_ENTRY)
};

class TipsStrings {
 public:
  QV_TIPS_ENTRIES(QV_STRING_ENTRY)
};

class Stringtable {
 public:
  MainMenuStrings mainMenu;
  GameplayMenuStrings gameplayMenu;
  SettingsMenuStrings settingsMenu;
  InteractionStrings interaction;
  TutorialStrings tutorial;
  StationStatusStrings stationStatus;
  CameraDriveStrings cameraDrive;
  PauseMenuStrings pauseMenu;
  ReplayViewStrings replayView;
  TipsStrings tips;
  std::string language = "default";
  int32_t stringtableVersion = 2;

  // The stored-settings key of the chosen language.
  static constexpr const char* curLangPlayerPref = "currlang";
  static constexpr const char* kBuiltInLanguage = "default";
  static constexpr int32_t kBuiltInVersion = 2;
  // Language files beyond this size are refused unread.
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  // ---- the table in force in a world ----
  static const MainMenuStrings& MainMenu(qv::World& world);
  static const GameplayMenuStrings& GameplayMenu(qv::World& world);
  static const SettingsMenuStrings& SettingsMenu(qv::World& world);
  static const InteractionStrings& Interaction(qv::World& world);
  static const TutorialStrings& Tutorial(qv::World& world);
  static const StationStatusStrings& StationStatus(qv::World& world);
  static const CameraDriveStrings& CameraDrive(qv::World& world);
  static const PauseMenuStrings& PauseMenu(qv::World& world);
  static const ReplayViewStrings& ReplayView(qv::World& world);
  static const TipsStrings& Tips(qv::World& world);
  static const std::string& Language(qv::World& world);
  static int32_t StringtableVersion(qv::World& world);
  static const Stringtable& Current(qv::World& world);

  // The text of group.entry in the current table; the entry name itself (and an
  // error line) when the group or the entry does not exist. Names are
  // case-sensitive; only the ten groups are groups. context names the scene
  // object the lookup is for, on the error line.
  static std::string GetByName(qv::World& world, const std::string& group, const std::string& text,
                               std::string_view context = {});

  // ---- languages ----
  // Rebuilds the languages from every file of directory and chooses the current table.
  static void LoadFiles(qv::World& world, const std::string& directory);
  // The same for the given files, in this order.
  static void LoadFileList(qv::World& world, const std::vector<std::string>& files);
  // Registers a table under its language in lower case; a second table for a
  // language replaces the first only with a strictly higher version.
  static void AddLanguage(qv::World& world, Stringtable newLanguage);
  // Makes the table registered under exactly language current (else the
  // built-in one) and stores the choice.
  static void SetLanguage(qv::World& world, const std::string& language);
  // Runs rewrite each time another table becomes current, for as long as owner
  // lives, so that texts made from the table follow a change of language at once.
  static void OnLanguageChanged(qv::Component& owner, std::function<void()> rewrite);
  // The registered tables by lower-case language name.
  static const std::map<std::string, std::shared_ptr<const Stringtable>>& Languages(qv::World& world);

  // ---- one table ----
  // The text of an entry of this table, or null.
  const std::string* Find(std::string_view group, std::string_view entry) const;
  // Applies the members of a language file (an object). On success returns ""
  // and the table holds the file's texts over the built-in ones; otherwise
  // returns why the file is refused and leaves the table unchanged.
  std::string ApplyJson(const nlohmann::json& doc);
  // Reads a language file's text (UTF-8, one JSON object) into a new built-in
  // table; "" or the reason it is refused.
  static std::string FromFileText(std::string_view text, Stringtable& out);
  // The table in the language-file format, every member present.
  nlohmann::json ToJson() const;

  // Calls f(groupName, groupField, entryName, entryField, text) for every entry in order.
  template <class F>
  void ForEachEntry(F&& f) const {
#define QV_VISIT_ENTRY(Entry, field, text) f(groupName, groupField, #Entry, #field, group.field);
#define QV_VISIT_GROUP(Group, member, Class, ENTRIES) \
  {                                                  \
    const char* groupName = #Group;                  \
    const char* groupField = #member;                \
    const Class& group = member;                     \
    ENTRIES(QV_VISIT_ENTRY)                          \
  }
    QV_STRINGTABLE_GROUPS(QV_VISIT_GROUP)
#undef QV_VISIT_GROUP
#undef QV_VISIT_ENTRY
  }
};

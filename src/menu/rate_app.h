#pragma once
// The one-time prompt to rate the game, shown from the third match on until
// it is answered either way.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"

class RateApp : public qv::Component {
 public:
  static constexpr const char* kAlreadyShowedKey = "alreadyShowedPopup";
  static constexpr const char* kGamesPlayedKey = "numberOfGamesPlayed";
  static constexpr int kGamesBeforePrompt = 3;

  qv::Ref<qv::ui::Image> popup;
  qv::Ref<qv::SceneObject> menu;
  // The store's page of apps; the query names the game's package.
  std::string storeAddress = "https://play.google.com/store/apps/details";
  std::string packageIdentifier = "com.Kestrune.Quorvane";

  // The full address the prompt opens.
  std::string StorePageAddress() const;

  void GoToPlayStore();
  void HidePopup();

  void awake() override;
  void start() override;
};

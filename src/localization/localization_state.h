#pragma once
// The class-wide state of the localization, one per world: the table in force,
// the registered languages, who follows a change of language, the player's
// settings and the start-up flag.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

#include "src/localization/stringtable.h"

struct LocalizationState {
  // Until a language is chosen every read goes to the built-in English table.
  std::shared_ptr<const Stringtable> current = std::make_shared<const Stringtable>();
  std::map<std::string, std::shared_ptr<const Stringtable>> languages;  // by lower-case name
  float sensitivity = 2.f;      // Data::Settings::Sensitivity
  float volume = 1.f;           // Data::Settings::Volume
  bool colourBlindCrew = false; // Data::Settings::ColourBlindCrew
  bool bereitsGeladen = false;  // Data::EinstellungenLaden: the start-up step has run
  struct LanguageListener {
    qv::Ref<qv::Component> owner;
    std::function<void()> rewrite;
  };
  std::vector<LanguageListener> languageListeners;
  size_t listenersAfterClearing = 0;  // how many were left when the gone ones were last let go
};

// Unicode lower case (UTF-8 in and out), as language names are compared and stored.
std::string toLowerCase(std::string_view text);

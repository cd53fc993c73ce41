/*
 * Runs the start-up loader once on a temporary object, so the report shows the state that loading
 * really leaves behind, and then prints the registered tables from that state.
 */
#include "src/localization/languages_tool.h"

#include <iomanip>

#include "engine/core/world.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"

int runLanguagesTool(qv::World& world, std::ostream& out) {
  qv::SceneObject* holder = world.createObject("Languages");
  auto loader = std::make_unique<Data::EinstellungenLaden>();
  // The assets have to be in place before the component awakes, because awaking writes them to the
  // language folder and then loads that folder.
  loader->defaultLanguages = Data::EinstellungenLaden::BuiltInLanguageAssets(world);
  world.awakeComponent(holder->attach(std::move(loader), false));
  world.destroy(holder);

  const Stringtable& current = Stringtable::Current(world);
  out << "Language folder: " << Data::EinstellungenLaden::LanguageFolder(world) << "\n";
  bool marked = false;
  for (const auto& [key, table] : Stringtable::Languages(world)) {
    // Compared by address: a chosen registered table is the same object as the current one,
    // whereas a fallback table is a separate object that matches no entry and leaves marked false.
    const bool isCurrent = table.get() == &current;
    marked = marked || isCurrent;
    out << (isCurrent ? "* " : "  ") << std::left << std::setw(16) << key << " version " << table->stringtableVersion
        << (isCurrent ? "  (current)" : "") << "\n";
  }
  // A stored or device language without a table falls back to a fresh built-in one.
  if (!marked)
    out << "* " << std::left << std::setw(16) << (current.language + " (built-in)") << " version "
        << current.stringtableVersion << "  (current)\n";
  out << "Device language: " << world.platform().deviceLanguage() << "\n";
  return 0;
}

/*
 * Makes the localization components available to scene data and converts the loader's list of
 * asset paths into loaded texts while the scene is being read.
 */
#include "src/localization/register.h"

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "src/localization/set_stringtable_text.h"
#include "src/localization/settings.h"

void registerLocalizationComponents(qv::ComponentRegistry& registry) {
  registry.add<Data::EinstellungenLaden>("EinstellungenLaden")
      .custom("defaultLanguages", [](Data::EinstellungenLaden& loader, const qv::Json& value, qv::LoadContext& ctx) {
        if (!value.is_array()) return false;
        // The whole array is checked before any file is read, so a single entry that is not a
        // string rejects the field and leaves the loader's list as it was.
        for (const auto& entry : value)
          if (!entry.is_string()) return false;
        std::vector<Data::TextAsset> assets;
        for (const auto& entry : value) {
          Data::TextAsset asset;
          std::string why;
          // A missing asset is reported and left out; the others are still written.
          if (Data::EinstellungenLaden::ReadTextAsset(loader.world(), entry.get<std::string>(), asset, why))
            assets.push_back(std::move(asset));
          else
            ctx.error("language asset of EinstellungenLaden: " + why);
        }
        // Replaces the previous list rather than adding to it.
        loader.defaultLanguages = std::move(assets);
        return true;
      });
  registry.add<SetStringtableText>("SetStringtableText");
}

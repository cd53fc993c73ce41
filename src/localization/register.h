#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the localization components by their class names for scene data:
// "EinstellungenLaden" (field "defaultLanguages": asset paths below the assets
// folder) and "SetStringtableText".
void registerLocalizationComponents(qv::ComponentRegistry& registry);

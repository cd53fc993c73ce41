#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the interactables and the interaction driver by their class names:
// "Interakt_Sammel", "Interakt_Sender", "Interakt_Besatzung", "SpielerInterakt".
// Materials and sprites are written as names of the render library.
void registerInteractionComponents(qv::ComponentRegistry& registry);

#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the doors and the cosmetic effects by their class names:
// "DoorHori", "DoorVert", "HoriDoorManager", "VertDoorManager",
// "HDRColorChange", "AnimateSpriteSheet", "ParticleSound" and "TakeScreenshot".
void registerEnvironmentEffectsComponents(qv::ComponentRegistry& registry);

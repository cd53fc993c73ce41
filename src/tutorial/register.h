#pragma once
namespace qv {
class ComponentRegistry;
}
// "TutorialManager" and "TutorialQuit".
void registerTutorialComponents(qv::ComponentRegistry& registry);

#pragma once
// The in-match display's pictures that are drawn rather than loaded: the
// centre mark where the focus ray points, and the shoulder-check picture (a
// head seen from above with an arrow turning round behind it). Each is drawn
// once per world and kept among its render assets under its own name.
#include <memory>

namespace qv {
struct Sprite;
class World;
}  // namespace qv

std::shared_ptr<const qv::Sprite> centreMarkSprite(qv::World& world);
std::shared_ptr<const qv::Sprite> shoulderCheckSprite(qv::World& world);

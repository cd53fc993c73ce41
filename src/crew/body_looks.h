#pragma once
// What a body's own components know of its looks: the appearance it wears and
// the renderer that draws it. The hair selection asks them, since the crew
// interaction and the player setup live in the layers above the crew.
namespace qv {
class Renderer;
}
class BotAussehen;

class BodyLooks {
 public:
  virtual ~BodyLooks() = default;
  // A body may carry several: the lowest rank that knows an appearance wins.
  virtual int looksRank() const = 0;
  virtual const BotAussehen* wornAppearance() const = 0;
  virtual qv::Renderer* bodyRenderer() const = 0;
};

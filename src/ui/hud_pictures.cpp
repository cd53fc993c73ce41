#include "src/ui/hud_pictures.h"

#include <cmath>
#include <functional>

#include "engine/render/render_assets.h"
#include "engine/render/texture.h"

namespace {

using qv::Color;

std::shared_ptr<const qv::Sprite> drawnOnce(qv::World& world, const char* name,
                                            const std::function<void(qv::Texture&)>& draw, int size) {
  qv::RenderAssets& assets = qv::RenderAssets::of(world);
  if (!assets.hasTexture(name)) {
    auto t = std::make_shared<qv::Texture>(name, size, size);
    t->wrap = qv::TextureWrap::Clamp;
    draw(*t);
    assets.addTexture(t);
  }
  return assets.sprite(name);
}

// Pixels whose centre lies inside the triangle abc.
void fillTriangle(qv::Texture& t, qv::Vec2 a, qv::Vec2 b, qv::Vec2 c, Color colour) {
  auto side = [](qv::Vec2 p, qv::Vec2 q, qv::Vec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  int x0 = int(std::floor(std::min({a.x, b.x, c.x}))), x1 = int(std::ceil(std::max({a.x, b.x, c.x})));
  int y0 = int(std::floor(std::min({a.y, b.y, c.y}))), y1 = int(std::ceil(std::max({a.y, b.y, c.y})));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      qv::Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
      float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
      bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(negative && positive)) t.blendPixel(x, y, colour);
    }
}

// A ring's part from angle `from` down to `to` (degrees, counter-clockwise from +x).
void fillArc(qv::Texture& t, qv::Vec2 centre, float radius, float width, float from, float to, Color colour) {
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      float dx = float(x) + 0.5f - centre.x, dy = float(y) + 0.5f - centre.y;
      float r = std::sqrt(dx * dx + dy * dy);
      if (std::abs(r - radius) > width * 0.5f) continue;
      float angle = std::atan2(dy, dx) * 180.0f / 3.14159265f;
      if (angle <= from && angle >= to) t.blendPixel(x, y, colour);
    }
}

}  // namespace

std::shared_ptr<const qv::Sprite> centreMarkSprite(qv::World& world) {
  // A light dot in a dark ring: it shows on the white walls and the dark floor alike.
  return drawnOnce(world, "HudCentreMark", [](qv::Texture& t) {
    t.fillEllipse(8, 8, 5.5f, 5.5f, Color(0.02f, 0.03f, 0.05f, 0.6f));
    t.fillEllipse(8, 8, 3.2f, 3.2f, Color(1, 1, 1, 0.95f));
  }, 16);
}

std::shared_ptr<const qv::Sprite> shoulderCheckSprite(qv::World& world) {
  return drawnOnce(world, "HudShoulderCheck", [](qv::Texture& t) {
    const Color skin(0.93f, 0.76f, 0.62f), hair(0.33f, 0.22f, 0.13f), suit(0.25f, 0.35f, 0.55f);
    const Color arrow(1, 1, 1, 0.95f);
    t.fillEllipse(32, 32, 31, 31, Color(0.05f, 0.07f, 0.12f, 0.6f));  // backing, so it reads on any wall
    // The head from above, facing up the picture: shoulders, ears, nose, hair.
    t.fillEllipse(32, 29, 21, 7.5f, suit);
    t.fillEllipse(20.5f, 31, 2.5f, 4, skin);
    t.fillEllipse(43.5f, 31, 2.5f, 4, skin);
    t.fillEllipse(32, 43, 3, 3.5f, skin);
    t.fillEllipse(32, 31, 11, 12, hair);
    // The look turning clockwise from the front, round the right side to the back.
    const qv::Vec2 centre{32, 31};
    const float radius = 24, end = -120;
    fillArc(t, centre, radius, 3.5f, 75, end, arrow);
    float a = end * 3.14159265f / 180.0f;
    qv::Vec2 at{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    qv::Vec2 outward{std::cos(a), std::sin(a)}, along{std::sin(a), -std::cos(a)};
    fillTriangle(t, at + along * 7.0f, at + outward * 6.0f, at - outward * 6.0f, arrow);
  }, 64);
}

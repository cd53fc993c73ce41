#include <gtest/gtest.h>

#include <vector>

#include "engine/math/math.h"
#include "engine/render/star_field.h"

namespace qv {
namespace {

// Every star whose centre a view shows lies in a run that the view submits,
// whichever way it looks (straight up and down too), and a view submits only
// a share of the sky.
TEST(StarField, AViewSubmitsEveryStarItShowsAndLittleElse) {
  StarField field = StarField::make(2500, 7);
  size_t stars = field.vertices.size() / 24;
  ASSERT_GT(stars, 1000u);
  uint32_t next = 0;
  for (const SkyPatch& p : field.patches) {
    EXPECT_EQ(p.first, next) << "the patches follow each other through the vertices";
    next += p.count;
  }
  EXPECT_EQ(next, field.vertices.size() / 4);

  auto centre = [&](size_t star) {
    const float* v = &field.vertices[star * 24];  // corners 0 and 2 of its quad are opposite
    return Vec3{(v[0] + v[8]) / 2, (v[1] + v[9]) / 2, (v[2] + v[10]) / 2};
  };
  const Mat4 projection = perspective(65, 16.0f / 9.0f, 0.3f, 300);
  for (Vec3 look : {Vec3{0, 0, 1}, Vec3{1, 0.2f, 0}, Vec3{-0.3f, -0.4f, -1}, Vec3{0, 1, 0}, Vec3{0, -1, 0},
                    Vec3{0.7f, 0.7f, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << "looking at " << look.x << " " << look.y << " " << look.z);
    const Mat4 viewProjection = projection * viewMatrix({0, 0, 0}, lookRotation(normalized(look),
                                                                                 std::abs(look.y) > 0.9f ? Vec3{0, 0, 1} : Vec3::up()));
    std::vector<bool> submitted(stars, false);
    field.forEachVisibleRun(viewProjection, [&](uint32_t first, uint32_t count) {
      for (uint32_t v = first; v < first + count; v += 6) submitted[v / 6] = true;
    });
    size_t shown = 0, missed = 0, sent = 0;
    for (size_t s = 0; s < stars; ++s) {
      Vec4 clip = viewProjection * Vec4{centre(s).x, centre(s).y, centre(s).z, 1};
      bool inView = clip.w > 0 && std::abs(clip.x) <= clip.w && std::abs(clip.y) <= clip.w;
      shown += inView;
      missed += inView && !submitted[s];
      sent += submitted[s];
    }
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(missed, 0u);
    EXPECT_LT(sent, stars / 2) << "most of the sky lies outside a view";
  }
}

}  // namespace
}  // namespace qv

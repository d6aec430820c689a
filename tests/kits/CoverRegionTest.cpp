// A picture that fills a rectangle without stretching shows its middle part at the
// rectangle's proportions, wholly inside the picture, at every window shape.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/UiLayout.h"

namespace {

TEST(CoverRegion, TheMiddlePartAtTheTargetsProportionsLiesInsideThePicture) {
  const Rect pictures[] = {{0, 0, 1024, 512}, {0, 0, 512, 1024}, {32, 64, 300, 300}};
  const float aspects[] = {16.0f / 9, 4.0f / 3, 21.0f / 9, 9.0f / 16, 300.0f / 900};
  for (const Rect& p : pictures)
    for (float aspect : aspects) {
      SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " into " << aspect);
      const Rect r = CoverRegion(p, aspect);
      EXPECT_NEAR(r.width / r.height, aspect, 1e-3f);
      EXPECT_TRUE(RectInside(r, p, 0.01f));
      // Cropped on one axis only, evenly on both sides.
      EXPECT_TRUE(std::fabs(r.width - p.width) < 0.01f || std::fabs(r.height - p.height) < 0.01f);
      EXPECT_NEAR(r.x + r.width / 2, p.x + p.width / 2, 0.01f);
      EXPECT_NEAR(r.y + r.height / 2, p.y + p.height / 2, 0.01f);
    }
}

}  // namespace

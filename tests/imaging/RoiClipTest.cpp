#include "imaging/RoiClip.h"

#include <gtest/gtest.h>

namespace imaging {
namespace {

TEST(ClipRoiToImage, OrdersCornersThenClampsToOneBeyondEachBorder) {
    struct Case {
        DibPoint a, b;
        int width, height;
        DibPoint wantA, wantB;
    } cases[] = {
        {{10, 20}, {30, 40}, 640, 480, {10, 20}, {30, 40}},         // inside: unchanged
        {{30, 40}, {10, 20}, 640, 480, {10, 20}, {30, 40}},         // both swapped
        {{30, 20}, {10, 40}, 640, 480, {10, 20}, {30, 40}},         // x swapped only
        {{-6, 289}, {16, 311}, 640, 480, {-1, 289}, {16, 311}},     // left border: -1, not 0
        {{630, 470}, {652, 492}, 640, 480, {630, 470}, {640, 480}}, // right and top: width, height
        {{-50, -50}, {-20, -30}, 640, 480, {-1, -1}, {-1, -1}},     // wholly outside
    };
    for (const Case& c : cases) {
        DibPoint a = c.a, b = c.b;
        ClipRoiToImage(a, b, c.width, c.height);
        EXPECT_EQ(a, c.wantA) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b, c.wantB) << c.b.x << "," << c.b.y;
    }
}

} // namespace
} // namespace imaging

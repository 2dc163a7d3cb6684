// The segment-plane distance takes a short path when neither the parameter
// nor the plane point is asked for. Both paths must return the same bits for
// every input, the boundary cases included: ends on the plane, values small
// enough that their product underflows, zeros of either sign, NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/KSIDist.h"
#include "tests/engine/math/MathTestUtil.h"

using namespace KSMT;
using mathtest::Bits;
using mathtest::Dir;
using mathtest::Point;

namespace {

void ExpectSameDistance(const KS_SEGMENT& segment, const KS_PLANE& plane, int index) {
  float t;
  KS_VECTOR4AL point;
  float full = KSIDist::GetDistance(segment, plane, &t, &point);
  float alone = KSIDist::GetDistance(segment, plane);
  float withT = KSIDist::GetDistance(segment, plane, &t);
  if (std::isnan(full)) {
    EXPECT_TRUE(std::isnan(alone) && std::isnan(withT)) << index;
  } else {
    EXPECT_EQ(Bits(alone), Bits(full)) << index << ": " << alone << " against " << full;
    EXPECT_EQ(Bits(withT), Bits(full)) << index;
  }
}

TEST(KSIDistShortPath, SegmentPlaneDistanceAloneIsTheSame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const KS_PLANE ground = {0, 0, 1, 0};
  const KS_SEGMENT cases[] = {
      {Point(0, 0, 1), Dir(0, 0, -1)},      // ends on the plane
      {Point(0, 0, 0), Dir(1, 0, 1)},       // starts on it
      {Point(0, 0, 0), Dir(1, 0, 0)},       // lies in it
      {Point(0, 0, 1e-30f), Dir(0, 0, 0)},  // product of the values underflows
      {Point(0, 0, -1e-30f), Dir(1, 0, 0)}, // the same below
      {Point(0, 0, -0.0f), Dir(0, 0, 0)},   // negative zero
      {Point(0, 0, 2), Dir(0, 0, -1)},      // both above, the end nearer
      {Point(0, 0, -2), Dir(0, 0, 5)},      // crossing
      {Point(0, 0, nan), Dir(0, 0, 1)},     {Point(0, 0, 1), Dir(nan, 0, 0)},
  };
  int index = 0;
  for (const KS_SEGMENT& s : cases)
    ExpectSameDistance(s, ground, index++);
  ExpectSameDistance(cases[6], KS_PLANE{0, 0, 1, nan}, index++);

  mathtest::Random r(61);
  for (int i = 0; i < mathtest::kRandomRounds; ++i) {
    KS_SEGMENT s = {r.RandomPoint(5), r.RandomDir(4)};
    KS_VECTOR4AL n = r.RandomDir(1);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    KS_PLANE p = {n.x / length, n.y / length, n.z / length, r.Uniform(-3, 3)};
    ExpectSameDistance(s, p, index++);
  }
}

} // namespace

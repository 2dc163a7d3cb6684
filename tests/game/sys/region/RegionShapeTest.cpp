// Region shapes: the bounds of each shape (strict for round ones, inclusive
// for boxes and rectangles), placement by position and rotation, and entries
// whose fields or shape data lie outside the layout's bytes.
#include "game/sys/region/RegionShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace NS_PYRN;
using KSMT::KS_VECTOR4AL;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHalfPi = 1.57079632679f;

// An entry as the layout stores it, shape data right after the 52 bytes of
// placement words unless another offset is given.
struct Entry {
  std::vector<unsigned char> bytes;

  Entry(int32_t type, KS_VECTOR4AL position, KS_VECTOR4AL rotation, std::vector<float> shape,
        int32_t shapeOffset = 52) {
    bytes.assign(52 + 4 * shape.size(), 0);
    Put(12, type);
    const float placement[6] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z};
    std::memcpy(bytes.data() + 16, placement, sizeof placement);
    Put(48, shape.empty() ? 0 : shapeOffset);
    if (!shape.empty()) std::memcpy(bytes.data() + 52, shape.data(), 4 * shape.size());
  }
  void Put(size_t offset, int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
  RegionEntrySpan Span() const { return {bytes.data(), bytes.size()}; }
};

bool Inside(const Entry& entry, float x, float y, float z, float w = 1.0f) {
  return IsPointInRegionShape(entry.Span(), KS_VECTOR4AL{x, y, z, w});
}

TEST(RegionShape, BoundsOfEachShape) {
  const Entry circle(REGION_CIRCLE, {1, 2, 3, 0}, {}, {2});
  const Entry sphere(REGION_SPHERE, {1, 2, 3, 0}, {}, {2});
  const Entry cylinder(REGION_CYLINDER, {0, 0, 0, 0}, {}, {1, 4});
  const Entry box(REGION_BOX, {0, 0, 0, 0}, {}, {2, 4, 6});
  const Entry point(REGION_POINT, {1, 2, 3, 0}, {}, {});
  struct Case {
    const Entry* entry;
    KS_VECTOR4AL p;
    bool inside;
  };
  const Case cases[] = {
      {&sphere, {3, 2, 3, 1}, false}, // exactly on the surface
      {&sphere, {2.9f, 2, 3, 1}, true},
      {&sphere, {1, 2, 4.99f, 1}, true},
      {&sphere, {1, 3.5f, 4.5f, 1}, false},
      {&circle, {1, 100, 3, 1}, true}, // height is ignored
      {&circle, {3, 2, 3, 1}, false},
      {&cylinder, {0, 0, 0, 1}, true}, // base included
      {&cylinder, {0, 4, 0, 1}, true}, // top included
      {&cylinder, {0, 4.001f, 0, 1}, false},
      {&cylinder, {0, -0.001f, 0, 1}, false},
      {&cylinder, {1, 2, 0, 1}, false}, // on the side
      {&box, {1, 0, 2, 1}, true},       // a bottom corner: bounds included
      {&box, {0, 6, 0, 1}, true},       // the top face
      {&box, {-1, 3, -2, 1}, true},
      {&box, {1.001f, 3, 0, 1}, false},
      {&box, {0, -0.01f, 0, 1}, false}, // the box stands on its position
      {&box, {0, 6.01f, 0, 1}, false},
      {&point, {1, 2, 3, 0}, true},
      {&point, {1, 2, 3, 1}, false},
      {&point, {1, 2, 3.0001f, 0}, false},
      {&sphere, {kNaN, 2, 3, 1}, false},
      {&box, {0, kNaN, 0, 1}, false},
      {&cylinder, {0, kNaN, 0, 1}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(IsPointInRegionShape(cases[i].entry->Span(), cases[i].p), cases[i].inside) << "case " << i;
}

TEST(RegionShape, RotatedRectangleKeepsItsPlaneAndTurnsItsExtents) {
  // Width 8 along the local x axis, depth 10 along local z; a quarter turn
  // about Y swaps them in the world.
  const Entry rect(REGION_RECTANGLE, {1, 2, 3, 0}, {0, kHalfPi, 0, 0}, {8, 10});
  EXPECT_TRUE(Inside(rect, 1 + 4.5f, 2, 3));
  EXPECT_FALSE(Inside(rect, 1, 2, 3 + 4.5f));
  EXPECT_TRUE(Inside(rect, 1, 2, 3 + 3.5f));
  EXPECT_TRUE(Inside(rect, 1, 2, 3));
  EXPECT_FALSE(Inside(rect, 1, 2.01f, 3)) << "a rectangle has no height";
  const Entry flat(REGION_RECTANGLE, {0, 0, 0, 0}, {}, {8, 10});
  EXPECT_TRUE(Inside(flat, 4, 0, -5));
  EXPECT_FALSE(Inside(flat, 4.01f, 0, 0));
}

TEST(RegionShape, FramesPositionsAndRotations) {
  const Entry box(REGION_BOX, {1, 2, 3, 0}, {0.5f, 0.25f, -0.75f, 0}, {2, 4, 6});
  KSMT::KS_OBB frame;
  GetRegionBoxFrame(&frame, box.Span());
  EXPECT_EQ(frame.extent.x, 1.0f);
  EXPECT_EQ(frame.extent.y, 3.0f);
  EXPECT_EQ(frame.extent.z, 2.0f);
  // Raised by half the height along the box's own up axis.
  EXPECT_NEAR(frame.transform.r[3].x, 1.0f + 3.0f * frame.transform.r[1].x, 1e-5f);
  EXPECT_NEAR(frame.transform.r[3].y, 2.0f + 3.0f * frame.transform.r[1].y, 1e-5f);
  EXPECT_NEAR(frame.transform.r[3].z, 3.0f + 3.0f * frame.transform.r[1].z, 1e-5f);
  KSMT::PlacementRecord record;
  std::memcpy(&record, box.bytes.data(), sizeof record);
  KSMT::KS_MATRIX44 world;
  KSMT::MakeRegionWorldMatrix(&world, record);
  EXPECT_EQ(std::memcmp(&world.r[0], &frame.transform.r[0], 3 * sizeof world.r[0]), 0);
  GetRegionRectFrame(&frame, box.Span());
  EXPECT_EQ(std::memcmp(&world, &frame.transform, sizeof world), 0);

  KS_VECTOR4AL v;
  GetRegionPosition(&v, box.Span());
  EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}), (std::vector<float>{1, 2, 3, 1}));
  GetRegionRotation(&v, box.Span());
  EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}), (std::vector<float>{0.5f, 0.25f, -0.75f, 1}));
  const Entry sphere(REGION_SPHERE, {4, 5, 6, 0}, {}, {1.5f});
  GetRegionSphere(&v, sphere.Span());
  EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.w}), (std::vector<float>{4, 5, 6, 1.5f}));
}

TEST(RegionShape, EntriesOutsideTheirBytesAreNeverInside) {
  EXPECT_FALSE(IsPointInRegionShape({}, KS_VECTOR4AL{0, 0, 0, 0}));
  const Entry sphere(REGION_SPHERE, {0, 0, 0, 0}, {}, {5});
  const KS_VECTOR4AL origin{0, 0, 0, 1};
  ASSERT_TRUE(IsPointInRegionShape(sphere.Span(), origin));
  EXPECT_FALSE(IsPointInRegionShape({sphere.bytes.data(), 51}, origin)) << "too short for its placement";
  EXPECT_FALSE(IsPointInRegionShape({sphere.bytes.data(), 55}, origin)) << "radius cut off";
  const int32_t badOffsets[] = {0, 53, 56, 4096, -4, INT32_MIN, INT32_MAX};
  for (int32_t offset : badOffsets) {
    Entry entry = sphere;
    entry.Put(48, offset);
    EXPECT_FALSE(IsPointInRegionShape(entry.Span(), origin)) << offset;
    KS_VECTOR4AL v;
    GetRegionSphere(&v, entry.Span());
    EXPECT_EQ(v.w, 0.0f) << offset;
  }
  // Data wholly inside the entry, even overlapping its own words, is read.
  Entry overlapping = sphere;
  overlapping.Put(48, 20); // position y, which is 0: radius 0, nothing inside
  EXPECT_FALSE(IsPointInRegionShape(overlapping.Span(), origin));

  Entry box(REGION_BOX, {0, 0, 0, 0}, {}, {2, 4, 6});
  box.bytes.resize(60); // height cut off
  KSMT::KS_OBB frame;
  GetRegionBoxFrame(&frame, box.Span());
  EXPECT_EQ(frame.extent.x, 0.0f);
  EXPECT_EQ(frame.extent.y, 0.0f);
  EXPECT_FALSE(IsPointInRegionShape(box.Span(), KS_VECTOR4AL{0, 0, 0, 1}));

  for (int32_t type : {6, -1, INT32_MAX}) {
    const Entry unknown(type, {0, 0, 0, 0}, {}, {5, 5, 5});
    EXPECT_FALSE(IsPointInRegionShape(unknown.Span(), origin)) << type;
  }
  const Entry negative(REGION_BOX, {0, 0, 0, 0}, {}, {-2, -4, -6});
  EXPECT_FALSE(IsPointInRegionShape(negative.Span(), KS_VECTOR4AL{0, -1, 0, 1}));
  const Entry nanPosition(REGION_CIRCLE, {kNaN, 0, 0, 0}, {}, {5});
  EXPECT_FALSE(IsPointInRegionShape(nanPosition.Span(), origin));
}

} // namespace

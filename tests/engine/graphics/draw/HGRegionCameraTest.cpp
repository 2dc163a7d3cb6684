// Tests of regions and the camera entity: box transforms and view depth,
// frustum classification and transforms, copies and clones, the camera's
// default volume and each command kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "engine/graphics/draw/HGCameraEntity.h"
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSMatrixBuilders.h"
#include "tests/engine/graphics/draw/DrawTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace hg_region_camera_test {

namespace {

using namespace KSHG;
using draw_test::DrawTest;
using KSMT::KS_MATRIX44;
using KSMT::KS_VECTOR4AL;

HGAabb Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return HGAabb({x0, y0, z0, 0}, {x1, y1, z1, 0});
}

// Where a point lies in a frustum: a tiny box around it, classified.
int32_t PointIn(const HGFrustum& frustum, float x, float y, float z) {
  const float e = 1e-3f;
  return Box(x - e, y - e, z - e, x + e, y + e, z + e).ClassifyIn(frustum);
}

HGFrustum Perspective(float fov, float aspect, float nearZ, float farZ) {
  HGFrustum frustum;
  frustum.SetFromProjection(HGPerspectiveMatrix(fov, aspect, nearZ, farZ));
  return frustum;
}

TEST(HGRegionTest, BoxTransformBoundsTheRotatedBox) {
  HGAabb box = Box(-1, -1, -1, 1, 1, 1);
  KS_MATRIX44 rotation;
  KSMT::MakeRotationZMatrix44(&rotation, 0.78539816f);
  box.Transform(rotation);
  const float r = std::sqrt(2.0f);
  EXPECT_NEAR(box.GetBox().min.x, -r, 1e-5f);
  EXPECT_NEAR(box.GetBox().max.y, r, 1e-5f);
  EXPECT_NEAR(box.GetBox().min.z, -1.0f, 1e-6f);
  EXPECT_NEAR(box.GetBox().max.z, 1.0f, 1e-6f);
  EXPECT_EQ(box.GetBox().min.w, 1.0f);
  HGAabb moved = Box(0, 0, 0, 1, 2, 3);
  moved.Transform(KSMT::MakeTranslationMatrix44(10, 20, 30));
  EXPECT_EQ(moved.GetBox().min.x, 10.0f);
  EXPECT_EQ(moved.GetBox().max.z, 33.0f);
}

TEST(HGRegionTest, BoxViewDepthIsTheCentresViewZ) {
  const HGAabb box = Box(-1, -1, 4, 1, 1, 8);
  KS_MATRIX44 identity;
  KSMT::MatrixSetIdentity44(&identity);
  EXPECT_EQ(box.GetViewDepth(identity), 6.0f);
  EXPECT_EQ(box.GetViewDepth(KSMT::MakeTranslationMatrix44(0, 0, -10)), -4.0f);
  EXPECT_EQ(HGRegion().GetViewDepth(identity), 0.0f);
  EXPECT_EQ(Perspective(1.0f, 1.0f, 1.0f, 10.0f).GetViewDepth(identity), 0.0f);
}

TEST(HGRegionTest, FrustumClassifiesBoxesOutsideStraddlingAndInside) {
  const HGFrustum frustum = Perspective(1.5707964f, 1.0f, 1.0f, 100.0f);
  struct Case {
    HGAabb box;
    int32_t expected;
  };
  const Case cases[] = {
      {Box(-1, -1, -5, 1, 1, 0.5f), kHGOutside},   // behind the near plane
      {Box(5, -1, 9, 15, 1, 11), kHGIntersecting}, // across the right plane x = z
      {Box(-1, -1, 49, 1, 1, 51), kHGInside},
      {Box(-1, -1, 99, 1, 1, 101), kHGIntersecting}, // across the far plane
      {Box(-1, -1, 150, 1, 1, 160), kHGOutside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.box.ClassifyIn(frustum), c.expected) << c.box.GetBox().min.z;
    EXPECT_EQ(frustum.Classify(c.box), c.expected) << "both dispatch orders agree";
  }
  // Neither an unbounded region nor another frustum is ever culled.
  EXPECT_EQ(HGRegion().ClassifyIn(frustum), kHGIntersecting);
  EXPECT_EQ(frustum.ClassifyIn(Perspective(1.0f, 1.0f, 1.0f, 2.0f)), kHGIntersecting);
  EXPECT_EQ(frustum.ClassifyIn(cases[2].box), kHGIntersecting) << "a box tests no frustum";
}

// A game's sphere region: its shape directly after the region header.
class alignas(16) SphereRegion : public HGRegion {
public:
  explicit SphereRegion(const KSMT::KS_SPHERE& s) : sphere(s) {}
  size_t GetSize() const override { return sizeof(SphereRegion); }
  int32_t ClassifyIn(const HGRegion& other) const override { return other.TestSphere(*this); }
  KSMT::KS_SPHERE sphere;
};

TEST(HGRegionTest, FrustumTestsShapesThatFollowTheRegionHeader) {
  const HGFrustum frustum = Perspective(1.5707964f, 1.0f, 1.0f, 100.0f);
  const HGAabb box = Box(0, 0, 0, 1, 1, 1);
  EXPECT_EQ(&HGRegion::ShapeOf<KSMT::KS_AABB>(box), &box.GetBox());
  EXPECT_EQ(SphereRegion({0, 0, 50, 1}).ClassifyIn(frustum), kHGInside);
  EXPECT_EQ(SphereRegion({0, 0, 100, 2}).ClassifyIn(frustum), kHGIntersecting);
  EXPECT_EQ(SphereRegion({0, 0, -50, 1}).ClassifyIn(frustum), kHGOutside);
  EXPECT_EQ(SphereRegion({0, 0, -50, 1}).ClassifyIn(box), kHGIntersecting) << "a box tests no sphere";
}

TEST(HGRegionTest, FrustumTransformMovesTheVolume) {
  HGFrustum frustum = Perspective(1.5707964f, 1.0f, 1.0f, 100.0f);
  frustum.Transform(KSMT::MakeTranslationMatrix44(100, 0, 0));
  EXPECT_EQ(PointIn(frustum, 100, 0, 50), kHGInside);
  EXPECT_EQ(PointIn(frustum, 0, 0, 50), kHGOutside);
}

TEST(HGRegionTest, ZeroNormalPlanesAndDegenerateFrustaDoNotCrash) {
  HGFrustum frustum;
  KS_MATRIX44 zero = {};
  frustum.SetFromProjection(zero);
  for (const KSMT::KS_PLANE& plane : frustum.GetPlanes().planes)
    EXPECT_EQ(plane.a, 0.0f);
  HGFrustum degenerate = Perspective(0.0f, 1.0f, 5.0f, 5.0f);
  const int32_t result = Box(-1, -1, 1, 1, 1, 2).ClassifyIn(degenerate);
  EXPECT_TRUE(result >= kHGOutside && result <= kHGInside);
}

TEST(HGRegionTest, CopiesAndClonesKeepClassAndShape) {
  const HGAabb box = Box(1, 2, 3, 4, 5, 6);
  const HGFrustum frustum = Perspective(1.0f, 2.0f, 1.0f, 9.0f);
  alignas(16) unsigned char memory[kHGMaxRegionSize];
  for (const HGRegion* region : {static_cast<const HGRegion*>(&box), static_cast<const HGRegion*>(&frustum)}) {
    ASSERT_LE(region->GetSize(), sizeof memory);
    HGRegion* copy = region->CopyTo(memory);
    EXPECT_EQ(copy->GetRuntimeClass(), region->GetRuntimeClass());
    EXPECT_EQ(copy->GetSize(), region->GetSize());
    copy->~HGRegion();
  }
  EXPECT_EQ(static_cast<HGAabb*>(box.CopyTo(memory))->GetBox().max.y, 5.0f);
  TestAllocator allocator;
  HGRegion* clone = frustum.Clone(&allocator);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(clone) % 16, 0u);
  EXPECT_EQ(static_cast<HGFrustum*>(clone)->GetPlanes().planes[HGFrustum::kFar].d,
            frustum.GetPlanes().planes[HGFrustum::kFar].d);
  clone->~HGRegion();
  allocator.Free(clone);
  allocator.budget = 0;
  EXPECT_EQ(box.Clone(&allocator), nullptr) << "an exhausted allocator gives no clone";
}

void ExpectSamePlanes(const HGFrustum& a, const HGFrustum& b, float tolerance, const char* what) {
  for (int i = 0; i < HGFrustum::kPlaneCount; ++i) {
    const KSMT::KS_PLANE& p = a.GetPlanes().planes[i];
    const KSMT::KS_PLANE& q = b.GetPlanes().planes[i];
    EXPECT_NEAR(p.a, q.a, tolerance) << what << " plane " << i;
    EXPECT_NEAR(p.b, q.b, tolerance) << what << " plane " << i;
    EXPECT_NEAR(p.c, q.c, tolerance) << what << " plane " << i;
    EXPECT_NEAR(p.d, q.d, tolerance) << what << " plane " << i;
  }
}

TEST(HGRegionTest, FrustumBuildersAreTheCamerasProjections) {
  HGFrustum perspective, offCentre, ortho, expected;
  perspective.SetFromPerspective(1.2f, 1.5f, 0.5f, 80.0f);
  expected.SetFromProjection(HGPerspectiveMatrix(1.2f, 1.5f, 0.5f, 80.0f));
  ExpectSamePlanes(perspective, expected, 0.0f, "perspective");
  offCentre.SetFromOffCenter(-3.0f, 5.0f, -1.0f, 2.0f, 1.0f, 9.0f);
  expected.SetFromProjection(HGOrthographicMatrix(-3.0f, 5.0f, -1.0f, 2.0f, 1.0f, 9.0f));
  ExpectSamePlanes(offCentre, expected, 0.0f, "off-centre");
  EXPECT_EQ(PointIn(offCentre, 4.9f, 1.9f, 8.9f), kHGInside);
  EXPECT_EQ(PointIn(offCentre, -3.1f, 0.0f, 5.0f), kHGOutside);
  ortho.SetFromOrtho(20.0f, 10.0f, 0.0f, 100.0f);
  struct Case {
    float x, y, z;
    int32_t expected;
  };
  const Case cases[] = {{9.9f, 4.9f, 50, kHGInside}, {-9.9f, -4.9f, 1, kHGInside}, {10.1f, 0, 50, kHGOutside},
                        {0, -5.1f, 50, kHGOutside},  {0, 0, -0.1f, kHGOutside},    {0, 0, 100.1f, kHGOutside}};
  for (const Case& c : cases)
    EXPECT_EQ(PointIn(ortho, c.x, c.y, c.z), c.expected) << c.x << " " << c.y << " " << c.z;
}

TEST(HGRegionTest, NormalizeDividesByTheNormalsLengthAndSparesZeroAndInfiniteOnes) {
  const float inf = INFINITY;
  struct Case {
    KSMT::KS_PLANE in, out;
  };
  const Case cases[] = {
      {{0, 3, 4, 10}, {0, 0.6f, 0.8f, 2}}, {{-2, 0, 0, 1}, {-1, 0, 0, 0.5f}},
      {{0, 0, 0, 5}, {0, 0, 0, 0}},        {{inf, 0, 0, 1}, {inf, inf, inf, inf}},
      {{0, 1, 0, 0}, {0, 1, 0, 0}},        {{0, 0, 1e-30f, 0}, {0, 0, 0, 0}}}; // underflows to a zero length
  HGFrustum frustum;
  for (size_t i = 0; i < std::size(cases); ++i)
    frustum.GetPlanes().planes[i] = cases[i].in;
  frustum.Normalize();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const KSMT::KS_PLANE& got = frustum.GetPlanes().planes[i];
    EXPECT_FLOAT_EQ(got.a, cases[i].out.a) << i;
    EXPECT_FLOAT_EQ(got.b, cases[i].out.b) << i;
    EXPECT_FLOAT_EQ(got.c, cases[i].out.c) << i;
    EXPECT_FLOAT_EQ(got.d, cases[i].out.d) << i;
  }
  // A zero plane holds every point, so it culls nothing.
  HGFrustum zero;
  for (KSMT::KS_PLANE& plane : zero.GetPlanes().planes)
    plane = {0, 0, 0, 5};
  zero.Normalize();
  EXPECT_NE(Box(-1, -1, -1, 1, 1, 1).ClassifyIn(zero), kHGOutside);
}

TEST(HGRegionTest, TransformPlaneKeepsTransformedPointsOnThePlane) {
  const KSMT::KS_PLANE plane = {0, 0.6f, 0.8f, -4}; // holds (0, 0, 5) and (0, 4, 2)
  KS_MATRIX44 rotation;
  KSMT::MakeRotationYMatrix44(&rotation, 0.7f);
  KS_MATRIX44 matrix;
  KSMT::MatrixMultiply44Out(rotation, &matrix, KSMT::MakeTranslationMatrix44(3, -2, 1));
  const KSMT::KS_PLANE moved = TransformPlane(plane, matrix);
  for (const KS_VECTOR4AL& point : {KS_VECTOR4AL{0, 0, 5, 1}, KS_VECTOR4AL{0, 4, 2, 1}}) {
    const KS_VECTOR4AL p = KSMT::VectorTransform44(point, matrix);
    EXPECT_NEAR(moved.a * p.x + moved.b * p.y + moved.c * p.z + moved.d, 0.0f, 1e-5f);
  }
  HGFrustum frustum = Perspective(1.0f, 1.0f, 1.0f, 10.0f);
  HGFrustum transformed = frustum;
  transformed.Transform(matrix);
  for (int i = 0; i < HGFrustum::kPlaneCount; ++i) {
    const KSMT::KS_PLANE one = TransformPlane(frustum.GetPlanes().planes[i], matrix);
    EXPECT_EQ(one.d, transformed.GetPlanes().planes[i].d) << i;
    EXPECT_EQ(one.a, transformed.GetPlanes().planes[i].a) << i;
  }
}

TEST(HGRegionTest, CopiesAndClonesHaveTheSameSixPlanesAndTheFreeTestsAgree) {
  HGFrustum frustum = Perspective(1.0f, 2.0f, 1.0f, 9.0f);
  frustum.Transform(KSMT::MakeTranslationMatrix44(1, 2, 3));
  alignas(16) unsigned char memory[kHGMaxRegionSize];
  HGRegion* copy = frustum.CopyTo(memory);
  ExpectSamePlanes(*static_cast<HGFrustum*>(copy), frustum, 0.0f, "copy");
  copy->~HGRegion();
  TestAllocator allocator;
  HGRegion* clone = frustum.Clone(&allocator);
  ASSERT_NE(clone, nullptr);
  ExpectSamePlanes(*static_cast<HGFrustum*>(clone), frustum, 0.0f, "clone");
  clone->~HGRegion();
  allocator.Free(clone);
  for (const HGAabb& box : {Box(0, 1, 5, 2, 3, 6), Box(-50, -50, -50, 50, 50, 50), Box(100, 0, 5, 101, 1, 6)})
    EXPECT_EQ(TestFrustum(frustum, box.GetBox()), box.ClassifyIn(frustum));
  EXPECT_EQ(TestFrustum(frustum, KSMT::KS_SPHERE{1, 2, 8, 0.5f}), kHGInside);
  EXPECT_EQ(TestFrustum(frustum, KSMT::KS_SPHERE{1, 2, -8, 0.5f}), kHGOutside);
}

// A region class of the game's that tests no shape of its own.
class UntestedRegion : public HGRegion {};

TEST(HGRegionTest, ARegionWithoutAFrustumTestCountsAsIntersecting) {
  HGFrustum frustum = Perspective(1.0f, 1.0f, 1.0f, 2.0f);
  const UntestedRegion region;
  EXPECT_EQ(frustum.Classify(region), kHGIntersecting);
  EXPECT_EQ(region.ClassifyIn(frustum), kHGIntersecting);
  const HGFrustum other = Perspective(1.0f, 1.0f, 100.0f, 200.0f);
  EXPECT_EQ(frustum.Classify(other), kHGIntersecting) << "frusta do not test each other";
}

class CameraTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    camera = CreateCameraEntity(&System());
    Replay();
  }
  void TearDown() override {
    Release(camera);
    Replay();
    DrawTest::TearDown();
  }
  HGCameraEntity& Camera() { return *Find<HGCameraEntity>(camera); }
  HGCommandBuffer& Recording() { return System().GetCommandBuffer(); }
  uint32_t camera = 0;
};

TEST_F(CameraTest, AFreshCameraSeesNinetyDegreesOfSixteenByNineAlongZ) {
  const HGFrustum& world = Camera().GetWorldFrustum();
  struct Case {
    float x, y, z;
    int32_t expected;
  };
  // Half width at depth z is 16/9 z, half height z.
  const Case cases[] = {{0, 0, 500, kHGInside},    {0, 0, 0.05f, kHGOutside}, {0, 0, 1001, kHGOutside},
                        {800, 0, 500, kHGInside},  {900, 0, 500, kHGOutside}, {0, 450, 500, kHGInside},
                        {0, 550, 500, kHGOutside}, {0, 0, -10, kHGOutside}};
  for (const Case& c : cases)
    EXPECT_EQ(PointIn(world, c.x, c.y, c.z), c.expected) << c.x << " " << c.y << " " << c.z;
  const KS_MATRIX44& projection = Camera().GetProjectionMatrix();
  EXPECT_NEAR(projection.r[0].x, 1.0f / 1.7777778f, 1e-6f);
  EXPECT_NEAR(projection.r[2].z, 1000.0f / 999.9f, 1e-6f);
  EXPECT_EQ(projection.r[2].w, 1.0f);
  EXPECT_EQ(Camera().GetViewMatrix().r[3].w, 1.0f);
  EXPECT_FALSE(Camera().HasSnapshot());
}

TEST_F(CameraTest, WorldTranslationMovesTheFrustumWithoutReshapingIt) {
  RecordCameraWorldMatrix(Recording(), camera, KSMT::MakeTranslationMatrix44(10, 20, 30));
  Replay();
  const HGFrustum& world = Camera().GetWorldFrustum();
  EXPECT_EQ(PointIn(world, 10, 20, 530), kHGInside);
  EXPECT_EQ(PointIn(world, 10, 20, 29), kHGOutside);
  for (int i = 0; i < HGFrustum::kPlaneCount; ++i) {
    EXPECT_NEAR(world.GetPlanes().planes[i].a, Camera().GetLocalFrustum().GetPlanes().planes[i].a, 1e-6f);
    EXPECT_NEAR(world.GetPlanes().planes[i].c, Camera().GetLocalFrustum().GetPlanes().planes[i].c, 1e-6f);
  }
  EXPECT_NEAR(Camera().GetViewMatrix().r[3].z, -30.0f, 1e-5f) << "the view is the inverse";
}

TEST_F(CameraTest, PositionAfterLookAtKeepsTheOrientation) {
  RecordCameraLookAt(Recording(), camera, {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 0});
  RecordCameraPosition(Recording(), camera, {5, 0, 0, 1});
  Replay();
  const HGFrustum& world = Camera().GetWorldFrustum();
  EXPECT_EQ(PointIn(world, 105, 0, 0), kHGInside);
  EXPECT_EQ(PointIn(world, 4, 0, 0), kHGOutside);
  const KS_VECTOR4AL eye = KSMT::VectorTransform44({5, 0, 0, 1}, Camera().GetViewMatrix());
  EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
  const KS_VECTOR4AL ahead = KSMT::VectorTransform44({6, 0, 0, 1}, Camera().GetViewMatrix());
  EXPECT_NEAR(ahead.z, 1.0f, 1e-5f) << "still looking along +x";
}

TEST_F(CameraTest, ScreenSpaceOrthographicCameraMapsCorners) {
  RecordCameraOrthographic(Recording(), camera, 0, 720, 0, 1280, -128, 128);
  Replay();
  const KS_MATRIX44& projection = Camera().GetProjectionMatrix();
  const KS_VECTOR4AL topLeft = KSMT::VectorTransform44({0, 0, 0, 1}, projection);
  const KS_VECTOR4AL bottomRight = KSMT::VectorTransform44({1280, 720, 0, 1}, projection);
  EXPECT_NEAR(topLeft.x, -1.0f, 1e-6f);
  EXPECT_NEAR(topLeft.y, 1.0f, 1e-6f);
  EXPECT_NEAR(bottomRight.x, 1.0f, 1e-6f);
  EXPECT_NEAR(bottomRight.y, -1.0f, 1e-6f);
  EXPECT_NEAR(topLeft.z, 0.5f, 1e-6f);
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 640, 360, 0), kHGInside);
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 640, 360, 200), kHGOutside);
}

TEST_F(CameraTest, SnapshotIsTakenOnce) {
  RecordCameraSnapshot(Recording(), camera);
  RecordCameraPosition(Recording(), camera, {1, 2, 3, 1});
  RecordCameraSnapshot(Recording(), camera);
  Replay();
  EXPECT_TRUE(Camera().HasSnapshot());
  EXPECT_EQ(Camera().GetPreviousWorldMatrix().r[3].x, 0.0f);
  EXPECT_EQ(Camera().GetWorldMatrix().r[3].x, 1.0f);
  EXPECT_EQ(Camera().GetPreviousProjectionMatrix().r[2].w, 1.0f);
}

TEST_F(CameraTest, CubeFaceLooksAlongItsAxisFromThePosition) {
  RecordCameraPosition(Recording(), camera, {0, 10, 0, 1});
  RecordCameraCubeFace(Recording(), camera, 2, 1.0f, 50.0f);
  Replay();
  const KS_MATRIX44& world = Camera().GetWorldMatrix();
  EXPECT_NEAR(world.r[2].y, 1.0f, 1e-6f) << "looks along +y";
  EXPECT_NEAR(world.r[1].z, -1.0f, 1e-6f) << "up is -z";
  EXPECT_NEAR(world.r[3].y, 10.0f, 1e-5f);
  EXPECT_NEAR(Camera().GetProjectionMatrix().r[0].x, Camera().GetProjectionMatrix().r[1].y, 1e-6f) << "aspect 1";
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 0, 40, 0), kHGInside);
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 0, 70, 0), kHGOutside);
  // A face outside 0 to 5 changes nothing.
  const KS_MATRIX44 before = Camera().GetViewMatrix();
  RecordCameraCubeFace(Recording(), camera, 6, 2.0f, 3.0f);
  Replay();
  EXPECT_EQ(Camera().GetViewMatrix().r[2].y, before.r[2].y);
  EXPECT_NEAR(Camera().GetProjectionMatrix().r[2].z, 50.0f / 49.0f, 1e-6f);
}

TEST_F(CameraTest, PerspectiveAndViewKinds) {
  RecordCameraPerspective(Recording(), camera, 1.0f, 2.0f, 1.0f, 11.0f);
  KS_MATRIX44 view = KSMT::MakeTranslationMatrix44(0, 0, -5);
  RecordCameraViewMatrix(Recording(), camera, view);
  Replay();
  const float f = 1.0f / std::tan(0.5f);
  EXPECT_NEAR(Camera().GetProjectionMatrix().r[0].x, f / 2.0f, 1e-6f);
  EXPECT_NEAR(Camera().GetProjectionMatrix().r[3].z, -1.0f * 11.0f / 10.0f, 1e-6f);
  EXPECT_NEAR(Camera().GetWorldMatrix().r[3].z, 5.0f, 1e-6f);
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 0, 0, 10), kHGInside);
  EXPECT_EQ(PointIn(Camera().GetWorldFrustum(), 0, 0, 17), kHGOutside);
}

// Each kind against matrices worked out by hand; every kind leaves world
// and view inverse to each other, the local frustum that of the projection
// and the world frustum that one moved by the world matrix.
TEST_F(CameraTest, EachKindMatchesItsFixture) {
  const KS_MATRIX44 quarterTurn = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  struct Case {
    const char* name;
    std::function<void(uint32_t)> record;
    KS_MATRIX44 world, projection;
  };
  const KS_MATRIX44 defaultProjection = HGPerspectiveMatrix(1.5707964f, 1.7777778f, 0.1f, 1000.0f);
  const float cube = 50.0f / 49.0f;
  const Case cases[] = {
      {"59 perspective",
       [&](uint32_t c) { RecordCameraPerspective(Recording(), c, 1.5707964f, 2.0f, 1.0f, 11.0f); },
       KSMT::MakeTranslationMatrix44(0, 0, 0),
       {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.1f, 1}, {0, 0, -1.1f, 0}}}},
      {"60 orthographic",
       [&](uint32_t c) { RecordCameraOrthographic(Recording(), c, 10, -10, -20, 20, 0, 100); },
       KSMT::MakeTranslationMatrix44(0, 0, 0),
       {{{0.05f, 0, 0, 0}, {0, 0.1f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}}}},
      {"61 look-at",
       [&](uint32_t c) {
         RecordCameraLookAt(Recording(), c, {1, 2, 3, 1}, {1, 2, 4, 1}, {0, 1, 0, 0});
       },
       KSMT::MakeTranslationMatrix44(1, 2, 3), defaultProjection},
      {"62 world", [&](uint32_t c) { RecordCameraWorldMatrix(Recording(), c, KSMT::MakeTranslationMatrix44(4, 5, 6)); },
       KSMT::MakeTranslationMatrix44(4, 5, 6), defaultProjection},
      {"63 view",
       [&](uint32_t c) { RecordCameraViewMatrix(Recording(), c, quarterTurn); },
       {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
       defaultProjection},
      {"64 cube face 0",
       [&](uint32_t c) {
         RecordCameraPosition(Recording(), c, {1, 2, 3, 1});
         RecordCameraCubeFace(Recording(), c, 0, 1.0f, 50.0f);
       },
       {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}}},
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, cube, 1}, {0, 0, -cube, 0}}}},
      {"65 position",
       [&](uint32_t c) {
         RecordCameraViewMatrix(Recording(), c, quarterTurn);
         RecordCameraPosition(Recording(), c, {7, 8, 9, 1});
       },
       {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {7, 8, 9, 1}}},
       defaultProjection},
  };
  for (const Case& c : cases) {
    const uint32_t handle = CreateCameraEntity(&System());
    c.record(handle);
    Replay();
    const HGCameraEntity& entity = *Find<HGCameraEntity>(handle);
    KS_MATRIX44 product;
    KSMT::MatrixMultiply44Out(entity.GetWorldMatrix(), &product, entity.GetViewMatrix());
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) {
        const float* world = &entity.GetWorldMatrix().r[row].x;
        const float* projection = &entity.GetProjectionMatrix().r[row].x;
        EXPECT_NEAR(world[column], (&c.world.r[row].x)[column], 1e-5f) << c.name << " world " << row << column;
        EXPECT_NEAR(projection[column], (&c.projection.r[row].x)[column], 1e-5f)
            << c.name << " projection " << row << column;
        EXPECT_NEAR((&product.r[row].x)[column], row == column ? 1.0f : 0.0f, 1e-5f) << c.name << " world x view";
      }
    HGFrustum local, world;
    local.SetFromProjection(entity.GetProjectionMatrix());
    ExpectSamePlanes(entity.GetLocalFrustum(), local, 0.0f, c.name);
    world = local;
    world.Transform(entity.GetWorldMatrix());
    ExpectSamePlanes(entity.GetWorldFrustum(), world, 1e-5f, c.name);
    Release(handle);
    Replay();
  }
}

TEST_F(CameraTest, DegenerateValuesGiveNonFiniteVolumesWithoutACrash) {
  RecordCameraPerspective(Recording(), camera, 0.0f, 1.0f, 3.0f, 3.0f);
  RecordCameraLookAt(Recording(), camera, {0, 0, 0, 1}, {0, 5, 0, 1}, {0, 1, 0, 0});
  Replay();
  EXPECT_FALSE(std::isfinite(Camera().GetViewMatrix().r[0].x));
  const int32_t result = PointIn(Camera().GetWorldFrustum(), 0, 0, 1);
  EXPECT_TRUE(result >= kHGOutside && result <= kHGInside);
}

TEST_F(CameraTest, TruncatedPayloadsAreRefused) {
  uint8_t memory[256] = {};
  HGCommandBuffer buffer(memory, sizeof memory);
  buffer.BeginCommand(kHGCommandCameraPerspective, camera);
  buffer.Write<float>(1.0f, 4);
  buffer.EndCommand();
  buffer.Terminate();
  buffer.Reset();
  ASSERT_TRUE(buffer.NextCommand());
  EXPECT_FALSE(Camera().ExecuteCommand(buffer.GetKind(), buffer));
  EXPECT_NEAR(Camera().GetProjectionMatrix().r[0].x, 1.0f / 1.7777778f, 1e-6f);
}

} // namespace

} // namespace hg_region_camera_test

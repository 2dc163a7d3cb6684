#pragma once
// Overlap tests, contact finds and moving-sphere finds between the shape
// records. The class holds only static members; none allocates, keeps state or
// reports errors, and all may be called from any thread.
//
// Conventions shared by the members:
// - Segments, rays and lines are origin + t direction (t in [0, 1], t >= 0,
//   any t); rectangles and triangles origin + s edge0 + u edge1.
// - The parametric tests against a rectangle (and of rays and lines against a
//   triangle) exclude the upper ends of the parameter ranges: a segment ending
//   exactly on a rectangle misses it, one starting on it hits it. The
//   segment-triangle test includes both ends; the finds include their bounds.
// - A rectangle or triangle merely touching a plane (a corner on it, the rest
//   on one side) does not cross it; a box touching a plane meets it.
// - FLT_EPSILON is the parallelism and degeneracy threshold. A zero-length
//   direction or a zero-area face makes the parametric tests fail rather than
//   divide; a segment or capsule of zero length acts as a point or a sphere.
//   NaN coordinates never report a hit.
#include <cstdint>

#include "engine/math/KSShapes.h"

namespace KSMT {

class KSIIntersection {
public:
  enum KSIntersectResult : int32_t {
    KS_INTERSECT_OUTSIDE = 0,   // wholly outside (for a plane: it misses)
    KS_INTERSECT_INTERSECT = 1, // they meet and the shape is not wholly inside
    KS_INTERSECT_INSIDE = 2,    // wholly inside
  };

  // ---- Tests: do the shapes share a point? ----------------------------------

  static bool Test(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle);
  static bool Test(const KS_SEGMENT& segment, const KS_AABB& box);
  static bool Test(const KS_SEGMENT& segment, const KS_OBB& box);
  static bool Test(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle);
  static bool Test(const KS_RAY& ray, const KS_RECTANGLE& rectangle);
  static bool Test(const KS_RAY& ray, const KS_AABB& box);
  static bool Test(const KS_RAY& ray, const KS_OBB& box);
  static bool Test(const KS_RAY& ray, const KS_TRIANGLE& triangle);
  static bool Test(const KS_LINE& line, const KS_RECTANGLE& rectangle);
  static bool Test(const KS_LINE& line, const KS_AABB& box);
  static bool Test(const KS_LINE& line, const KS_OBB& box);
  static bool Test(const KS_LINE& line, const KS_TRIANGLE& triangle);

  // Parallel flat shapes (normals within FLT_EPSILON of the same direction)
  // never meet in these tests.
  static bool Test(const KS_RECTANGLE& a, const KS_RECTANGLE& b);
  static bool Test(const KS_RECTANGLE& rectangle, const KS_PLANE& plane);
  static bool Test(const KS_RECTANGLE& rectangle, const KS_AABB& box);
  static bool Test(const KS_RECTANGLE& rectangle, const KS_OBB& box);
  static bool Test(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle);

  static bool Test(const KS_PLANE& plane, const KS_AABB& box);
  static bool Test(const KS_PLANE& plane, const KS_OBB& box);
  static bool Test(const KS_PLANE& plane, const KS_TRIANGLE& triangle);

  static bool Test(const KS_SPHERE& sphere, const KS_AABB& box);
  static bool Test(const KS_SPHERE& sphere, const KS_OBB& box);
  static bool Test(const KS_SPHERE& sphere, const KS_TRIANGLE& triangle);

  static bool Test(const KS_AABB& box, const KS_OBB& other);
  static bool Test(const KS_AABB& box, const KS_LSS& capsule);
  static bool Test(const KS_AABB& box, const KS_RSS& swept);
  static bool Test(const KS_AABB& box, const KS_TRIANGLE& triangle);

  static bool Test(const KS_OBB& box, const KS_OBB& other);
  static bool Test(const KS_OBB& box, const KS_LSS& capsule);
  static bool Test(const KS_OBB& box, const KS_RSS& swept);
  static bool Test(const KS_OBB& box, const KS_TRIANGLE& triangle);

  static bool Test(const KS_TRIANGLE& a, const KS_TRIANGLE& b);

  // Frustum classification. A sphere touching a plane from inside is
  // intersect; the box and sphere tests may answer intersect for shapes that
  // only come near the frustum's edges, never outside for one that meets it.
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_RECTANGLE& rectangle);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_PLANE& plane);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_SPHERE& sphere);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_AABB& box);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_OBB& box);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_LSS& capsule);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_RSS& swept);
  static KSIntersectResult Test(const KS_FRUSTUM& frustum, const KS_TRIANGLE& triangle);

  // ---- Finds: where do they meet? -------------------------------------------

  // Crossing of a plane: the parameter and the point. A segment or ray merely
  // touching the plane at its start or end does not cross it.
  static bool Find(const KS_SEGMENT& segment, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point);
  static bool Find(const KS_RAY& ray, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point);
  static bool Find(const KS_LINE& line, const KS_PLANE& plane, float* t, KS_VECTOR4AL* point);

  // Up to two parameters of the points where the shape's surface is crossed,
  // in increasing order, and their count. A segment lying wholly inside a box
  // or capsule gives count 0 and true; wholly inside a sphere, count 0 and
  // false. The box finds leave count alone when they return false.
  static bool Find(const KS_SEGMENT& segment, const KS_SPHERE& sphere, float t[2], unsigned int* count);
  static bool Find(const KS_SEGMENT& segment, const KS_AABB& box, float t[2], unsigned int* count);
  static bool Find(const KS_SEGMENT& segment, const KS_OBB& box, float t[2], unsigned int* count);
  static bool Find(const KS_SEGMENT& segment, const KS_LSS& capsule, float t[2], unsigned int* count);
  static bool Find(const KS_RAY& ray, const KS_SPHERE& sphere, float t[2], unsigned int* count);
  static bool Find(const KS_RAY& ray, const KS_AABB& box, float t[2], unsigned int* count);
  static bool Find(const KS_RAY& ray, const KS_OBB& box, float t[2], unsigned int* count);
  static bool Find(const KS_RAY& ray, const KS_LSS& capsule, float t[2], unsigned int* count);
  static bool Find(const KS_LINE& line, const KS_SPHERE& sphere, float t[2], unsigned int* count);
  static bool Find(const KS_LINE& line, const KS_AABB& box, float t[2], unsigned int* count);
  static bool Find(const KS_LINE& line, const KS_OBB& box, float t[2], unsigned int* count);
  static bool Find(const KS_LINE& line, const KS_LSS& capsule, float t[2], unsigned int* count);

  // The hit origin + t direction = face origin + s edge0 + u edge1, bounds
  // inclusive; nothing is written on a miss.
  static bool Find(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle, float* t, float* s, float* u);
  static bool Find(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle, float* t, float* s, float* u);
  static bool Find(const KS_RAY& ray, const KS_RECTANGLE& rectangle, float* t, float* s, float* u);
  static bool Find(const KS_RAY& ray, const KS_TRIANGLE& triangle, float* t, float* s, float* u);
  static bool Find(const KS_LINE& line, const KS_RECTANGLE& rectangle, float* t, float* s, float* u);
  static bool Find(const KS_LINE& line, const KS_TRIANGLE& triangle, float* t, float* s, float* u);

  // Push vectors move the sphere or capsule out of contact so that the shapes
  // just touch.
  static bool Find(const KS_RECTANGLE& rectangle, const KS_SPHERE& sphere, float* s, float* u, KS_VECTOR4AL* push);
  static bool Find(const KS_RECTANGLE& rectangle, const KS_LSS& capsule, float* s, float* u, float* t,
                   KS_VECTOR4AL* push);
  // The two ends of the common segment of the two shapes.
  static bool Find(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle, KS_VECTOR4AL* p0, KS_VECTOR4AL* p1);
  // closest may be null.
  static bool Find(const KS_PLANE& plane, const KS_SPHERE& sphere, KS_VECTOR4AL* closest, KS_VECTOR4AL* push);
  static bool Find(const KS_PLANE& plane, const KS_LSS& capsule, KS_VECTOR4AL* planePoint, float* t,
                   KS_VECTOR4AL* push);
  static bool Find(const KS_PLANE& plane, const KS_TRIANGLE& triangle, KS_VECTOR4AL* p0, KS_VECTOR4AL* p1);
  static bool Find(const KS_SPHERE& sphere, const KS_AABB& box, KS_VECTOR4AL* push, KS_VECTOR4AL* contact);
  static bool Find(const KS_SPHERE& sphere, const KS_OBB& box, KS_VECTOR4AL* push, KS_VECTOR4AL* contact);
  static bool Find(const KS_SPHERE& sphere, const KS_TRIANGLE& triangle, KS_VECTOR4AL* push, float* s, float* u);
  // Coplanar triangles that overlap set *coplanar and leave p0 and p1 alone.
  static bool Find(const KS_TRIANGLE& a, const KS_TRIANGLE& b, KS_VECTOR4AL* p0, KS_VECTOR4AL* p1, bool* coplanar);

  // ---- Moving finds: when does a moving sphere first meet a moving shape? ----
  //
  // Each shape moves by its velocity (w = 0) per unit of time from where it is
  // passed. On contact the time (at least 0) and a contact point are written.
  // The limited forms reject contacts later than tmax; contact at time 0 is
  // never rejected. The segment find looks one unit of time ahead only, and
  // the line find reports the time of closest approach when the sphere then
  // touches the line.
  static bool FindDynamic(const KS_PLANE& plane, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                          const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_PLANE& plane, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                          const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SEGMENT& segment, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                          const KS_VECTOR4AL& vB, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SEGMENT& segment, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA,
                          const KS_VECTOR4AL& vB, float tmax, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_LINE& line, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_LINE& line, const KS_SPHERE& sphere, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          float tmax, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& a, const KS_SPHERE& b, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& a, const KS_SPHERE& b, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          float tmax, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& sphere, const KS_AABB& box, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& sphere, const KS_AABB& box, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          float tmax, KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& sphere, const KS_OBB& box, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          KS_VECTOR4AL* point, float* time);
  static bool FindDynamic(const KS_SPHERE& sphere, const KS_OBB& box, const KS_VECTOR4AL& vA, const KS_VECTOR4AL& vB,
                          float tmax, KS_VECTOR4AL* point, float* time);
};

static_assert(sizeof(KSIIntersection::KSIntersectResult) == 4);

} // namespace KSMT

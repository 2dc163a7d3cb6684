#pragma once
// Shape records of the geometry library. Every record is 16-byte aligned so
// that each field loads as one four-lane vector; the box and frustum records
// carry their derived geometry as const members.
#include "engine/math/KSVector.h"

namespace KSMT {

struct KS_TRIANGLE;
struct KS_RECTANGLE;
struct KS_PLANE;

// origin + t direction, t in [0, 1]; the end point is origin + direction.
struct alignas(16) KS_SEGMENT {
  KS_VECTOR4AL origin;
  KS_VECTOR4AL direction;
};

// origin + t direction, t >= 0.
struct alignas(16) KS_RAY {
  KS_VECTOR4AL origin;
  KS_VECTOR4AL direction;
};

// origin + t direction for every t.
struct alignas(16) KS_LINE {
  KS_VECTOR4AL origin;
  KS_VECTOR4AL direction;
};

// origin + s edge0 + u edge1 for s, u in [0, 1]; the edges are meant to be
// perpendicular.
struct alignas(16) KS_RECTANGLE {
  KS_VECTOR4AL edge0;
  KS_VECTOR4AL edge1;
  KS_VECTOR4AL origin;
};

// a x + b y + c z + d = 0.
struct alignas(16) KS_PLANE {
  float a, b, c, d;
};

// Centre and radius in one vector; the radius is the fourth lane.
struct alignas(16) KS_SPHERE {
  float x, y, z, radius;

  KS_VECTOR4AL Centre() const { return {x, y, z, 1.0f}; }
};

// origin + s edge0 + u edge1 with s, u >= 0 and s + u <= 1.
struct alignas(16) KS_TRIANGLE {
  KS_VECTOR4AL origin;
  KS_VECTOR4AL edge0;
  KS_VECTOR4AL edge1;
};

// Capsule: the points within radius of the segment (origin, direction).
struct alignas(16) KS_LSS {
  KS_VECTOR4AL origin;
  KS_VECTOR4AL direction;
  float radius;

  KS_SEGMENT AsSegment() const { return {origin, direction}; }
};

// Rectangle swept sphere: the points within radius of the rectangle.
struct alignas(16) KS_RSS {
  KS_VECTOR4AL edge0;
  KS_VECTOR4AL edge1;
  KS_VECTOR4AL origin;
  float radius;

  KS_RECTANGLE AsRectangle() const { return {edge0, edge1, origin}; }
};

// Axis-aligned box. Corners, edges and faces are numbered as for KS_OBB.
struct alignas(16) KS_AABB {
  KS_VECTOR4AL min;
  KS_VECTOR4AL max;

  // The silhouette seen from eye: bytes 0 to 6 are the outline corners as a
  // closed polygon (-1 after the end), byte 7 the number of distinct corners.
  // Null with count 0 when eye lies within the box's range on all axes.
  const signed char* ComputeOutline(const KS_VECTOR4AL& eye, unsigned int& count) const;
  // Screen area of the silhouette under viewProjection, -1 when there is none.
  float ComputeBoxArea(const KS_VECTOR4AL& eye, const KS_MATRIX44& viewProjection, float width, float height) const;
  bool ComputePlanes(KS_PLANE* out) const;
  bool ComputeRectangles(KS_RECTANGLE* out) const;
  bool ComputeVertices(KS_VECTOR4AL* out) const;
  const KS_VECTOR4AL* GetVertexNormals() const;
  const unsigned int* GetEdges() const;
  const KS_VECTOR4AL* GetEdgeNormals() const;
};

// Oriented box: rows 0 to 2 of transform are the unit axes (w = 0), row 3 the
// centre (w = 1); extent holds the half lengths along the axes.
struct alignas(16) KS_OBB {
  KS_VECTOR4AL extent;
  KS_MATRIX44 transform;

  bool Contains(const KS_VECTOR4AL& point) const;
  // True when this box lies wholly inside other.
  bool Contains(const KS_OBB& other) const;
  bool ComputePlanes(KS_PLANE* out) const;
  bool ComputeRectangles(KS_RECTANGLE* out) const;
  bool ComputeVertices(KS_VECTOR4AL* out) const;
  bool GetVertexNormals(KS_VECTOR4AL* out) const;
  const unsigned int* GetEdges() const;
  const KS_VECTOR4AL* GetLocalEdgeNormals() const;
  void ComputeWorldEdgeNormals(KS_VECTOR4AL& out, unsigned int index) const;
  // Fits the box around the points; an empty set leaves the box as it was.
  void SetValue(const KS_VECTOR3* points, unsigned int count);
  void SetValue(const KS_VECTOR4AL* points, unsigned int count);
};

// Convex volume of six outward-facing planes; 0/1, 2/3 and 4/5 are opposite.
struct alignas(16) KS_FRUSTUM {
  KS_PLANE planes[6];

  // Corners whose three planes do not meet in one point are not written.
  bool ComputeVertices(KS_VECTOR4AL* out) const;
  const unsigned int* GetEdges() const;
  bool GetTriangleIndices(unsigned int* out) const;
  bool ComputeTriangles(KS_TRIANGLE* out) const;
};

static_assert(sizeof(KS_SEGMENT) == 32 && sizeof(KS_RAY) == 32 && sizeof(KS_LINE) == 32);
static_assert(sizeof(KS_RECTANGLE) == 48 && offsetof(KS_RECTANGLE, origin) == 32);
static_assert(sizeof(KS_PLANE) == 16 && alignof(KS_PLANE) == 16);
static_assert(sizeof(KS_SPHERE) == 16 && offsetof(KS_SPHERE, radius) == 12);
static_assert(sizeof(KS_TRIANGLE) == 48 && offsetof(KS_TRIANGLE, edge1) == 32);
static_assert(sizeof(KS_LSS) == 48 && offsetof(KS_LSS, radius) == 32);
static_assert(sizeof(KS_RSS) == 64 && offsetof(KS_RSS, radius) == 48);
static_assert(sizeof(KS_AABB) == 32);
static_assert(sizeof(KS_OBB) == 80 && offsetof(KS_OBB, transform) == 16);
static_assert(sizeof(KS_FRUSTUM) == 96);

} // namespace KSMT

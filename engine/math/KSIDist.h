#pragma once
// Distances between points, segments, rays, lines, rectangles, triangles and
// planes, with the parameters of the closest points. Segments, rays and lines
// are origin + t direction (t in [0, 1], t >= 0, any t); rectangles and
// triangles origin + s edge0 + u edge1 (rectangles: s, u in [0, 1] with
// perpendicular edges; triangles: s, u >= 0, s + u <= 1); planes have a unit
// normal. Output pointers may be null. A zero-length direction or edge gives
// the IEEE infinities and NaN of its division by zero.
#include "engine/math/KSShapes.h"

namespace KSMT {

class KSIDist {
public:
  static float GetDistanceSq(const KS_VECTOR4AL& point, const KS_SEGMENT& segment, float* t = nullptr);
  static float GetDistanceSq(const KS_VECTOR4AL& point, const KS_RAY& ray, float* t = nullptr);
  static float GetDistanceSq(const KS_VECTOR4AL& point, const KS_LINE& line, float* t = nullptr);
  static float GetDistanceSq(const KS_VECTOR4AL& point, const KS_RECTANGLE& rectangle, float* s = nullptr,
                             float* u = nullptr);
  static float GetDistanceSq(const KS_VECTOR4AL& point, const KS_TRIANGLE& triangle, float* s = nullptr,
                             float* u = nullptr);

  // s belongs to the first shape, t to the second.
  static float GetDistanceSq(const KS_SEGMENT& a, const KS_SEGMENT& b, float* s = nullptr, float* t = nullptr);
  static float GetDistanceSq(const KS_SEGMENT& segment, const KS_RAY& ray, float* s = nullptr, float* t = nullptr);
  static float GetDistanceSq(const KS_SEGMENT& segment, const KS_LINE& line, float* s = nullptr, float* t = nullptr);
  static float GetDistanceSq(const KS_RAY& a, const KS_RAY& b, float* s = nullptr, float* t = nullptr);
  static float GetDistanceSq(const KS_RAY& ray, const KS_LINE& line, float* s = nullptr, float* t = nullptr);
  static float GetDistanceSq(const KS_LINE& a, const KS_LINE& b, float* s = nullptr, float* t = nullptr);

  // t belongs to the linear shape, s and u to the face.
  static float GetDistanceSq(const KS_SEGMENT& segment, const KS_RECTANGLE& rectangle, float* t = nullptr,
                             float* s = nullptr, float* u = nullptr);
  static float GetDistanceSq(const KS_SEGMENT& segment, const KS_TRIANGLE& triangle, float* t = nullptr,
                             float* s = nullptr, float* u = nullptr);
  static float GetDistanceSq(const KS_RAY& ray, const KS_RECTANGLE& rectangle, float* t = nullptr, float* s = nullptr,
                             float* u = nullptr);
  static float GetDistanceSq(const KS_RAY& ray, const KS_TRIANGLE& triangle, float* t = nullptr, float* s = nullptr,
                             float* u = nullptr);
  static float GetDistanceSq(const KS_LINE& line, const KS_RECTANGLE& rectangle, float* t = nullptr, float* s = nullptr,
                             float* u = nullptr);
  static float GetDistanceSq(const KS_LINE& line, const KS_TRIANGLE& triangle, float* t = nullptr, float* s = nullptr,
                             float* u = nullptr);

  // (s0, u0) belong to the first face, (s1, u1) to the second.
  static float GetDistanceSq(const KS_RECTANGLE& a, const KS_RECTANGLE& b, float* s0 = nullptr, float* u0 = nullptr,
                             float* s1 = nullptr, float* u1 = nullptr);
  static float GetDistanceSq(const KS_RECTANGLE& rectangle, const KS_TRIANGLE& triangle, float* s0 = nullptr,
                             float* u0 = nullptr, float* s1 = nullptr, float* u1 = nullptr);
  static float GetDistanceSq(const KS_TRIANGLE& a, const KS_TRIANGLE& b, float* s0 = nullptr, float* u0 = nullptr,
                             float* s1 = nullptr, float* u1 = nullptr);

  // Plain distances to a plane; planePoint is the plane's point closest to the
  // reported point of the other shape, or the crossing point.
  static float GetDistance(const KS_SEGMENT& segment, const KS_PLANE& plane, float* t = nullptr,
                           KS_VECTOR4AL* planePoint = nullptr);
  static float GetDistance(const KS_RAY& ray, const KS_PLANE& plane, float* t = nullptr,
                           KS_VECTOR4AL* planePoint = nullptr);
  static float GetDistance(const KS_LINE& line, const KS_PLANE& plane, float* t = nullptr,
                           KS_VECTOR4AL* planePoint = nullptr);
  static float GetDistance(const KS_RECTANGLE& rectangle, const KS_PLANE& plane, float* s = nullptr, float* u = nullptr,
                           KS_VECTOR4AL* planePoint = nullptr);
  static float GetDistance(const KS_PLANE& plane, const KS_TRIANGLE& triangle, KS_VECTOR4AL* planePoint = nullptr,
                           float* s = nullptr, float* u = nullptr);
};

} // namespace KSMT

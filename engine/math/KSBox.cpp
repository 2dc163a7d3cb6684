// Members of the two box records: containment, face planes and rectangles,
// corners and normals, edges, fitting, and the silhouette of an axis-aligned
// box seen from a point.
#include <cmath>

#include "engine/math/KSGaussPointsFit.h"
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSShapes.h"
#include "engine/math/KSVectorOps.h"
#include "engine/runtime/KSPanic.h"

namespace KSMT {

using namespace detail;

namespace {

constexpr unsigned int kBoxEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 7, 6, 6, 5, 5, 4, 4, 7, 1, 5, 6, 2, 3, 7, 4, 0};

// Corner i of the box is +- X +- Y +- Z with these signs (bit set: +).
constexpr unsigned int kCornerSigns[8] = {0b000, 0b001, 0b011, 0b010, 0b100, 0b101, 0b111, 0b110};

constexpr float kCornerLane = FromBits(0x3F13CD3Au); // 1 / sqrt(3)
constexpr float kEdgeLane = FromBits(0x3F3504F3u);   // 1 / sqrt(2)

constexpr KS_VECTOR4AL CornerNormal(unsigned int corner, float w) {
  unsigned int signs = kCornerSigns[corner];
  return {(signs & 1) ? kCornerLane : -kCornerLane, (signs & 2) ? kCornerLane : -kCornerLane,
          (signs & 4) ? kCornerLane : -kCornerLane, w};
}

alignas(16) constexpr KS_VECTOR4AL kAabbCornerNormals[8] = {
    CornerNormal(0, 1.0f), CornerNormal(1, 1.0f), CornerNormal(2, 1.0f), CornerNormal(3, 1.0f),
    CornerNormal(4, 1.0f), CornerNormal(5, 1.0f), CornerNormal(6, 1.0f), CornerNormal(7, 1.0f)};

alignas(16) constexpr KS_VECTOR4AL kLocalCornerNormals[8] = {
    CornerNormal(0, 0.0f), CornerNormal(1, 0.0f), CornerNormal(2, 0.0f), CornerNormal(3, 0.0f),
    CornerNormal(4, 0.0f), CornerNormal(5, 0.0f), CornerNormal(6, 0.0f), CornerNormal(7, 0.0f)};

constexpr float P = kEdgeLane, N = -kEdgeLane;
alignas(16) constexpr KS_VECTOR4AL kEdgeNormals[12] = {
    {0, N, N, 1}, {P, 0, N, 1}, {0, P, N, 1}, {N, 0, N, 1}, {0, P, P, 1}, {P, 0, P, 1},
    {0, N, P, 1}, {N, 0, P, 1}, {P, N, 0, 1}, {P, P, 0, 1}, {N, P, 0, 1}, {N, N, 0, 1},
};

struct OutlineEntry {
  unsigned char code;
  signed char corners[7];
  signed char count;
};

constexpr OutlineEntry kOutlines[] = {
    {1, {0, 4, 7, 3, 0, -1, -1}, 4}, {2, {1, 2, 6, 5, 1, -1, -1}, 4}, {4, {0, 1, 5, 4, 0, -1, -1}, 4},
    {5, {0, 1, 5, 4, 7, 3, 0}, 6},   {6, {0, 1, 2, 6, 5, 4, 0}, 6},   {8, {2, 3, 7, 6, 2, -1, -1}, 4},
    {9, {0, 4, 7, 6, 2, 3, 0}, 6},   {10, {1, 2, 3, 7, 6, 5, 1}, 6},  {16, {0, 3, 2, 1, 0, -1, -1}, 4},
    {17, {0, 4, 7, 3, 2, 1, 0}, 6},  {18, {0, 3, 2, 6, 5, 1, 0}, 6},  {20, {0, 3, 2, 1, 5, 4, 0}, 6},
    {21, {1, 5, 4, 7, 3, 2, 1}, 6},  {22, {0, 3, 2, 6, 5, 4, 0}, 6},  {24, {0, 3, 7, 6, 2, 1, 0}, 6},
    {25, {0, 4, 7, 6, 2, 1, 0}, 6},  {26, {0, 3, 7, 6, 5, 1, 0}, 6},  {32, {4, 5, 6, 7, 4, -1, -1}, 4},
    {33, {0, 4, 5, 6, 7, 3, 0}, 6},  {34, {1, 2, 6, 7, 4, 5, 1}, 6},  {36, {0, 1, 5, 6, 7, 4, 0}, 6},
    {37, {0, 1, 5, 6, 7, 3, 0}, 6},  {38, {0, 1, 2, 6, 7, 4, 0}, 6},  {40, {2, 3, 7, 4, 5, 6, 2}, 6},
    {41, {0, 4, 5, 6, 2, 3, 0}, 6},  {42, {1, 2, 3, 7, 4, 5, 1}, 6},
};

struct OutlineTable {
  signed char entries[64][8];
};

constexpr OutlineTable BuildOutlines() {
  OutlineTable table{};
  for (auto& entry : table.entries) {
    for (int i = 0; i < 7; ++i)
      entry[i] = -1;
    entry[7] = 0;
  }
  for (const OutlineEntry& e : kOutlines) {
    for (int i = 0; i < 7; ++i)
      table.entries[e.code][i] = e.corners[i];
    table.entries[e.code][7] = e.count;
  }
  return table;
}

constexpr OutlineTable kOutlineTable = BuildOutlines();

// Face rectangles from the corners: edge vectors e0 (axis 0), e1 (axis 1) and
// e2 (axis 2), each face's edge0 x edge1 pointing into the box.
void RectanglesFromCorners(const KS_VECTOR4AL* corners, KS_RECTANGLE* out) {
  V4 c0 = Load(corners[0]), c1 = Load(corners[1]), c3 = Load(corners[3]);
  V4 c4 = Load(corners[4]), c5 = Load(corners[5]), c7 = Load(corners[7]);
  V4 e0 = WithW(c1 - c0, 0.0f), e1 = WithW(c3 - c0, 0.0f), e2 = WithW(c7 - c3, 0.0f);
  V4 minusE0 = WithW(-e0, 0.0f), minusE2 = WithW(-e2, 0.0f);
  struct Face {
    V4 edge0, edge1, origin;
  };
  const Face faces[6] = {{e2, e0, c0}, {e0, e1, c0}, {e2, e1, c1}, {minusE0, e1, c5}, {minusE2, e1, c4}, {e0, e2, c3}};
  for (int i = 0; i < 6; ++i) {
    out[i].edge0 = Store(faces[i].edge0);
    out[i].edge1 = Store(faces[i].edge1);
    out[i].origin = Store(WithW(faces[i].origin, 1.0f));
  }
}

// Planes 2k and 2k+1 of an axis with unit normal n through the faces at
// centre +- n halfLength.
void AxisPlanes(V4 centre, V4 n, float halfLength, KS_PLANE* out) {
  for (int side = 0; side < 2; ++side) {
    V4 normal = side == 0 ? n : -n;
    float d = -Dot3(normal, centre + normal * halfLength);
    out[side] = {X(normal), Y(normal), Z(normal), d};
  }
}

unsigned int PositionCode(const KS_AABB& box, const KS_VECTOR4AL& eye) {
  unsigned int code = 0;
  if (eye.x < box.min.x) code |= 1;
  if (eye.x > box.max.x) code |= 2;
  if (eye.y < box.min.y) code |= 4;
  if (eye.y > box.max.y) code |= 8;
  if (eye.z < box.min.z) code |= 16;
  if (eye.z > box.max.z) code |= 32;
  return code;
}

} // namespace

// ---- KS_OBB ---------------------------------------------------------------

bool KS_OBB::Contains(const KS_VECTOR4AL& point) const {
  V4 d = ClearW(Load(point) - Load(transform.r[3]));
  V4 local = Set(Dot4(d, Load(transform.r[0])), Dot4(d, Load(transform.r[1])), Dot4(d, Load(transform.r[2])), 0.0f);
  V4 e = Load(extent);
  return LessEqualMask(-e, local) == 0xF && LessEqualMask(local, e) == 0xF;
}

bool KS_OBB::Contains(const KS_OBB& other) const {
  KS_MATRIX44 otherInverse, relative;
  MatrixRigidInverse44(&otherInverse, other.transform);
  MatrixMultiply44Out(transform, &relative, otherInverse);
  // Unit rows of this box's axes in other's frame; row 3 is this centre there.
  KS_VECTOR4AL rows[3];
  for (int i = 0; i < 3; ++i) {
    V4 row = Load(relative.r[i]);
    StoreTo(rows[i], row * (1.0f / std::sqrt(Dot4(row, row))));
  }
  const float* centre = &relative.r[3].x;
  const float* own = &extent.x;
  const float* outer = &other.extent.x;
  for (int k = 0; k < 3; ++k) {
    float reach = (std::fabs((&rows[0].x)[k] * own[0]) + std::fabs((&rows[1].x)[k] * own[1])) +
                  std::fabs((&rows[2].x)[k] * own[2]);
    if (centre[k] > outer[k] - reach || centre[k] < reach - outer[k]) return false;
  }
  return true;
}

bool KS_OBB::ComputePlanes(KS_PLANE* out) const {
  if (!out) return false;
  V4 centre = Load(transform.r[3]);
  const float* half = &extent.x;
  for (int k = 0; k < 3; ++k)
    AxisPlanes(centre, ClearW(Load(transform.r[k])), half[k], out + 2 * k);
  return true;
}

bool KS_OBB::ComputeVertices(KS_VECTOR4AL* out) const {
  if (!out) return false;
  V4 centre = Load(transform.r[3]);
  V4 axes[3] = {Load(transform.r[0]) * extent.x, Load(transform.r[1]) * extent.y, Load(transform.r[2]) * extent.z};
  for (int corner = 0; corner < 8; ++corner) {
    V4 p = centre;
    for (int k = 0; k < 3; ++k)
      p = (kCornerSigns[corner] >> k & 1) ? p + axes[k] : p - axes[k];
    StoreTo(out[corner], p);
  }
  return true;
}

bool KS_OBB::ComputeRectangles(KS_RECTANGLE* out) const {
  if (!out) return false;
  KS_VECTOR4AL corners[8];
  ComputeVertices(corners);
  RectanglesFromCorners(corners, out);
  return true;
}

bool KS_OBB::GetVertexNormals(KS_VECTOR4AL* out) const {
  if (!out) return false;
  for (int i = 0; i < 8; ++i)
    StoreTo(out[i], WithW(Transform(Load(kLocalCornerNormals[i]), transform), 0.0f));
  return true;
}

const unsigned int* KS_OBB::GetEdges() const { return kBoxEdges; }

const KS_VECTOR4AL* KS_OBB::GetLocalEdgeNormals() const { return kEdgeNormals; }

void KS_OBB::ComputeWorldEdgeNormals(KS_VECTOR4AL& out, unsigned int index) const {
  if (index >= 12)
    KS_PANIC(__FILE__, __LINE__, "KS_OBB::ComputeWorldEdgeNormals: edge index %u is not below 12", index);
  V4 local = Load(kEdgeNormals[index]);
  V4 world = SplatLane<0>(local) * Load(transform.r[0]);
  world = world + SplatLane<1>(local) * Load(transform.r[1]);
  world = world + SplatLane<2>(local) * Load(transform.r[2]);
  StoreTo(out, WithW(world, 1.0f));
}

namespace {

// Fits the box: the fit's axes, the points' extremes along them, and the
// centre of those extremes. The centre keeps the lanes the axes and the mean
// carry, so the caller fixes its w where the point type has none.
template <class T> void FitBox(KS_OBB& box, const T* points, unsigned int count, V4 (*load)(const T&)) {
  if (count == 0) return;
  T mean, axes[3], variances;
  KSGaussPointsFit(points, count, mean, axes, variances);
  V4 m = load(mean);
  V4 a[3] = {ClearW(load(axes[0])), ClearW(load(axes[1])), ClearW(load(axes[2]))};
  float lo[3] = {}, hi[3] = {};
  for (unsigned int i = 0; i < count; ++i) {
    V4 d = load(points[i]) - m;
    for (int k = 0; k < 3; ++k) {
      float c = Dot3(a[k], d);
      if (i == 0) {
        lo[k] = hi[k] = c;
      } else if (c < lo[k]) {
        lo[k] = c;
      } else if (c > hi[k]) {
        hi[k] = c;
      }
    }
  }
  box.extent = {(hi[0] - lo[0]) / 2.0f, (hi[1] - lo[1]) / 2.0f, (hi[2] - lo[2]) / 2.0f, 1.0f};
  V4 centre = m;
  for (int k = 0; k < 3; ++k) {
    StoreTo(box.transform.r[k], a[k]);
    centre = centre + a[k] * ((hi[k] + lo[k]) / 2.0f);
  }
  StoreTo(box.transform.r[3], centre);
}

V4 LoadPacked(const KS_VECTOR3& v) { return Load3(v); }
V4 LoadAligned(const KS_VECTOR4AL& v) { return Load(v); }

} // namespace

void KS_OBB::SetValue(const KS_VECTOR3* points, unsigned int count) {
  if (count == 0) return;
  FitBox(*this, points, count, LoadPacked);
  transform.r[3].w = 1.0f;
}

void KS_OBB::SetValue(const KS_VECTOR4AL* points, unsigned int count) { FitBox(*this, points, count, LoadAligned); }

// ---- KS_AABB --------------------------------------------------------------

const signed char* KS_AABB::ComputeOutline(const KS_VECTOR4AL& eye, unsigned int& count) const {
  const signed char* entry = kOutlineTable.entries[PositionCode(*this, eye)];
  count = static_cast<unsigned int>(entry[7]);
  return count ? entry : nullptr;
}

float KS_AABB::ComputeBoxArea(const KS_VECTOR4AL& eye, const KS_MATRIX44& viewProjection, float width,
                              float height) const {
  const signed char* entry = kOutlineTable.entries[PositionCode(*this, eye)];
  int count = entry[7];
  if (count == 0) return -1.0f;
  KS_VECTOR4AL corners[8];
  ComputeVertices(corners);
  float halfWidth = width / 2.0f, halfHeight = height / 2.0f;
  float x[6], y[6];
  for (int i = 0; i < count; ++i) {
    V4 p = Transform(Load(corners[entry[i]]), viewProjection);
    float r = 1.0f / W(p);
    x[i] = X(p) * r * halfWidth + halfWidth;
    y[i] = Y(p) * r * halfHeight + halfHeight;
  }
  float sum = (x[count - 1] - x[0]) * (y[0] + y[count - 1]);
  for (int i = 0; i < count - 1; ++i)
    sum += (x[i] - x[i + 1]) * (y[i] + y[i + 1]);
  return sum * 0.5f;
}

bool KS_AABB::ComputePlanes(KS_PLANE* out) const {
  if (!out) return false;
  V4 lo = Load(min), hi = Load(max);
  V4 centre = (lo + hi) * 0.5f;
  V4 half = hi - centre;
  AxisPlanes(centre, Set(1.0f, 0.0f, 0.0f, 0.0f), X(half), out);
  AxisPlanes(centre, Set(0.0f, 1.0f, 0.0f, 0.0f), Y(half), out + 2);
  AxisPlanes(centre, Set(0.0f, 0.0f, 1.0f, 0.0f), Z(half), out + 4);
  return true;
}

bool KS_AABB::ComputeVertices(KS_VECTOR4AL* out) const {
  if (!out) return false;
  for (int corner = 0; corner < 8; ++corner) {
    unsigned int signs = kCornerSigns[corner];
    out[corner] = {(signs & 1) ? max.x : min.x, (signs & 2) ? max.y : min.y, (signs & 4) ? max.z : min.z,
                   corner == 6 ? max.w : min.w};
  }
  return true;
}

bool KS_AABB::ComputeRectangles(KS_RECTANGLE* out) const {
  if (!out) return false;
  KS_VECTOR4AL corners[8];
  ComputeVertices(corners);
  RectanglesFromCorners(corners, out);
  return true;
}

const KS_VECTOR4AL* KS_AABB::GetVertexNormals() const { return kAabbCornerNormals; }

const unsigned int* KS_AABB::GetEdges() const { return kBoxEdges; }

const KS_VECTOR4AL* KS_AABB::GetEdgeNormals() const { return kEdgeNormals; }

} // namespace KSMT

#pragma once
// Vector and matrix records of the geometry library. They are plain
// aggregates: map data and graphics buffers hold them in place, so their size,
// alignment and field order are part of the program's interface.
#include <cstddef>
#include <cstdint>

namespace KSMT {

struct KS_VECTOR2 {
  float x, y;
};

struct KS_VECTOR3 {
  float x, y, z;
};

// The fourth float is padding: four-lane code loads and stores it, and
// results leave it meaningless unless a function says otherwise.
struct alignas(16) KS_VECTOR3AL {
  float x, y, z;
};

// The working vector: points carry w = 1, directions and edges w = 0.
struct alignas(16) KS_VECTOR4AL {
  float x, y, z, w;
};

// Row-vector 4x4 matrix: p' = p.x r[0] + p.y r[1] + p.z r[2] + p.w r[3], so
// rows 0 to 2 are the images of the axes and row 3 is the translation.
struct alignas(16) KS_MATRIX44 {
  KS_VECTOR4AL r[4];

  KS_VECTOR4AL& operator[](uint32_t row) { return r[row]; }
  const KS_VECTOR4AL& operator[](uint32_t row) const { return r[row]; }
};

static_assert(sizeof(KS_VECTOR2) == 8 && alignof(KS_VECTOR2) == 4);
static_assert(sizeof(KS_VECTOR3) == 12 && alignof(KS_VECTOR3) == 4);
static_assert(sizeof(KS_VECTOR3AL) == 16 && alignof(KS_VECTOR3AL) == 16);
static_assert(sizeof(KS_VECTOR4AL) == 16 && alignof(KS_VECTOR4AL) == 16);
static_assert(sizeof(KS_MATRIX44) == 64 && alignof(KS_MATRIX44) == 16);
static_assert(offsetof(KS_VECTOR4AL, w) == 12);

} // namespace KSMT

#pragma once
// Overlap tests and contact finds between the shape records. The class holds
// only static members; the frustum tests answer with KSIntersectResult.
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
};

static_assert(sizeof(KSIIntersection::KSIntersectResult) == 4);

} // namespace KSMT

// Implements KSVector: the engine vector.
#include "engine/runtime/container/KSVector.h"

namespace KSUT::detail {

void VectorOutOfRange() { KS_PANIC(nullptr, __LINE__, "Access to out of range."); }

void VectorTooLong() { KS_PANIC(nullptr, __LINE__, "vector<T> too long"); }

} // namespace KSUT::detail

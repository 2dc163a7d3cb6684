// Implements KSFixedVector: a vector whose storage for N elements lives inside the object: no heap, a fixed capacity.
#include "engine/runtime/container/KSFixedVector.h"

namespace KSUT::detail {

void FixedVectorFull() { KS_PANIC("kestrane2/Core/Util/KSFixedVector", 474, "out of memory."); }

void FixedVectorOutOfRange() { KS_PANIC(nullptr, __LINE__, "access to an out of range."); }

} // namespace KSUT::detail

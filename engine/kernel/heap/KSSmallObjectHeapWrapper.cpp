// Implements KSSmallObjectHeapWrapper: fixed-size pools for small blocks in front of a general heap.
#include "engine/kernel/heap/KSSmallObjectHeapWrapper.h"

namespace KSKR {

// The two configurations the game builds: static heaps take their chunks from
// the back end in 4 KiB pages, the resource pipeline's heap from the front
// end in 2 KiB pages.
template class KSSmallObjectHeapWrapper<KSRobustHeap, true, 4096, 128, 16>;
template class KSSmallObjectHeapWrapper<KSRobustHeap, false, 2048, 128, 16>;

} // namespace KSKR

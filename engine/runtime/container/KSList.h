#pragma once
// The engine's doubly linked list: std::list on an engine allocator.
// Built without an allocator it takes the runtime heap; built on an
// allocator that may not hold containers it stops the program; an allocation
// that fails returns to the thread's open allocation transaction or stops the
// program.
#include <list>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class T, class Traits = KSDefaultMemoryTraits> using KSList = std::list<T, KSKR::KSStdAllocator<T, Traits>>;

} // namespace KSUT

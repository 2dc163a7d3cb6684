#pragma once
// The engine's hashed set: std::unordered_set on an engine allocator.
// Built without an allocator it takes the runtime heap; built on an
// allocator that may not hold containers it stops the program; an allocation
// that fails returns to the thread's open allocation transaction or stops the
// program.
#include <functional>
#include <unordered_set>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
          class Traits = KSDefaultMemoryTraits>
using KSHashSet = std::unordered_set<Key, Hash, Equal, KSKR::KSStdAllocator<Key, Traits>>;

} // namespace KSUT

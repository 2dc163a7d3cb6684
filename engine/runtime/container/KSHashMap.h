#pragma once
// The engine's hashed map: std::unordered_map on an engine allocator.
// Built without an allocator it takes the runtime heap; built on an
// allocator that may not hold containers it stops the program; an allocation
// that fails returns to the thread's open allocation transaction or stops the
// program.
#include <functional>
#include <unordered_map>
#include <utility>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
          class Traits = KSDefaultMemoryTraits>
using KSHashMap =
    std::unordered_map<Key, Value, Hash, Equal, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

} // namespace KSUT

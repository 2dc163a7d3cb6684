#pragma once
// The engine's ordered maps (unique and multiple keys): std::map and
// std::multimap on an engine allocator.
// Built without an allocator it takes the runtime heap; built on an
// allocator that may not hold containers it stops the program; an allocation
// that fails returns to the thread's open allocation transaction or stops the
// program.
#include <functional>
#include <map>
#include <utility>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class Key, class Value, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMap = std::map<Key, Value, Compare, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

template <class Key, class Value, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMultiMap = std::multimap<Key, Value, Compare, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

} // namespace KSUT

#pragma once
// The engine's ordered sets (unique and multiple keys): std::set and
// std::multiset on an engine allocator.
// Built without an allocator it takes the runtime heap; built on an
// allocator that may not hold containers it stops the program; an allocation
// that fails returns to the thread's open allocation transaction or stops the
// program.
#include <functional>
#include <set>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class Key, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSSet = std::set<Key, Compare, KSKR::KSStdAllocator<Key, Traits>>;

template <class Key, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMultiSet = std::multiset<Key, Compare, KSKR::KSStdAllocator<Key, Traits>>;

} // namespace KSUT

#pragma once
// The engine's node and hashed containers: the standard ones on an engine
// allocator. Built without an allocator they take the runtime heap; built on
// an allocator that may not hold containers they stop the program; an
// allocation that fails returns to the thread's open allocation transaction
// or stops the program. The vector has its own class (KSVector.h).
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/kernel/allocator/KSStdAllocator.h"

namespace KSUT {

template <class T, class Traits = KSDefaultMemoryTraits> using KSList = std::list<T, KSKR::KSStdAllocator<T, Traits>>;

template <class T, class Traits = KSDefaultMemoryTraits> using KSDeque = std::deque<T, KSKR::KSStdAllocator<T, Traits>>;

template <class Key, class Value, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMap = std::map<Key, Value, Compare, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

template <class Key, class Value, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMultiMap = std::multimap<Key, Value, Compare, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

template <class Key, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSSet = std::set<Key, Compare, KSKR::KSStdAllocator<Key, Traits>>;

template <class Key, class Compare = std::less<Key>, class Traits = KSDefaultMemoryTraits>
using KSMultiSet = std::multiset<Key, Compare, KSKR::KSStdAllocator<Key, Traits>>;

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
          class Traits = KSDefaultMemoryTraits>
using KSHashMap =
    std::unordered_map<Key, Value, Hash, Equal, KSKR::KSStdAllocator<std::pair<const Key, Value>, Traits>>;

template <class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
          class Traits = KSDefaultMemoryTraits>
using KSHashSet = std::unordered_set<Key, Hash, Equal, KSKR::KSStdAllocator<Key, Traits>>;

} // namespace KSUT

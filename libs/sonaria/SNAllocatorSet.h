#pragma once
// The sound library: the record that tells every part of the library which
// heap to take which kind of memory from. One record per process, made on
// first use and never destroyed, so sound code running at exit can still read
// it. Builds on the kernel's allocator interface and its singleton lock.
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSSN {

// The game's sound manager fills the fields when it starts; until then they
// are null, which means that kind of memory has no allocator.
struct SNAllocatorSet {
  KSKR::KSAllocator* objectAllocator = nullptr; // cue and emitter objects
  KSKR::KSAllocator* waveAllocator = nullptr;   // wave-bank copies
  KSKR::KSAllocator* soundAllocator = nullptr;  // info and sound-bank copies
  KSKR::KSAllocator* systemAllocator = nullptr; // containers, data managers, names, whole-file loads
};

// Never null. Made under the engine's singleton-creation lock.
SNAllocatorSet* SNGetAllocatorSet();

} // namespace KSSN

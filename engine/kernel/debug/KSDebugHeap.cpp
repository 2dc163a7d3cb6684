// Implements KSDebugHeap: the private heap of the engine's debugging services (memory debugger and thread debugger).
#include "engine/kernel/debug/KSDebugHeap.h"

#include <atomic>
#include <cstring>
#include <ostream>

#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/kernel/heap/KSHeapStrategyBase.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/debug/KSMemoryDebugger.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"

namespace KSKR {

namespace {

constexpr const char* kSourceFile = "KSDebugHeap";
constexpr const char* kRuntimeLine = "Debug heap is using run-time heap. Printing information ommited.";
constexpr size_t kLineSize = 256;
constexpr uintptr_t kHeaderAlignMask = 15;

using Guard = KSKR::KSScopedLock<KSPlainLightMutex>;

KSAllocator* RuntimeHeap() { return KSGetRuntimeHeapAllocator(); }

// Writes dump lines ended by the standard stream's own end of line.
class StdSink {
public:
  explicit StdSink(std::ostream& stream) : stream_(stream) {}
  void Line(const char* text) { stream_ << text << std::endl; }

private:
  std::ostream& stream_;
};

// Writes dump lines ended by "\r\n" through the engine stream.
class EngineSink {
public:
  explicit EngineSink(KSIO::KSOutputStream* stream) : stream_(stream) {}
  void Line(const char* text) {
    if (!stream_) return;
    stream_->Write(text, std::strlen(text));
    stream_->Write("\r\n", 2);
  }

private:
  KSIO::KSOutputStream* stream_;
};

// Walks the blocks of the inner heap. Every link is checked before it is
// followed, so a damaged header ends the walk with a report instead of
// sending it through foreign memory.
template <class Heap, class Sink, class Visit> void WalkBlocks(Heap& heap, Sink& sink, Visit&& visit) {
  KSHeapBlockInfo info{};
  uintptr_t terminator = 0;
  int32_t number = 0;
  while (heap.GetNextBlockInfo(&info)) {
    const uintptr_t header = reinterpret_cast<uintptr_t>(info.header);
    const uintptr_t next = reinterpret_cast<uintptr_t>(info.next);
    if (number == 0) terminator = header + heap.GetTotalSize();
    if ((next & kHeaderAlignMask) != 0 || next <= header || next > terminator) {
      char line[kLineSize];
      KSSNPrintf(line, sizeof line, "Block list damaged at 0x%p", reinterpret_cast<void*>(header + 8));
      sink.Line(line);
      return;
    }
    visit(++number, info);
  }
}

} // namespace

KSDebugHeap::KSDebugHeap(int32_t heapId) : inner_(heapId), allocator_(this) { mutex_.Initialize(); }

KSDebugHeap::~KSDebugHeap() {
  if (inner_.IsInitialized()) inner_.Finalize();
  mutex_.Finalize();
}

void KSDebugHeap::Initialize(void* buffer, size_t size) {
  Guard guard(mutex_);
  if (inner_.IsInitialized() || runtimeActive_)
    KS_PANIC(kSourceFile, __LINE__, "Debug heap initialization condition is contradicted.");
  if (buffer && size) {
    if (!inner_.Initialize(buffer, size))
      KS_PANIC(kSourceFile, __LINE__, "Debug heap is tried to be initialized with bad parameters.");
    usesRuntimeHeap_ = false;
  } else if (!buffer && !size) {
    usesRuntimeHeap_ = true;
    runtimeActive_ = true;
  } else {
    KS_PANIC(kSourceFile, __LINE__, "Debug heap is tried to be initialized with bad parameters.");
  }
}

void KSDebugHeap::Finalize() {
  Guard guard(mutex_);
  if (!usesRuntimeHeap_) {
    if (!inner_.IsInitialized())
      KS_PANIC(kSourceFile, __LINE__, "Debug heap initialization condition is contradicted.");
    if (!inner_.Finalize()) KS_PANIC(kSourceFile, __LINE__, "DebugDynamicHeap::Finalize() Failed....");
  } else {
    if (inner_.IsInitialized()) KS_PANIC(kSourceFile, __LINE__, "Debug heap initialization condition is contradicted.");
    // The runtime flag keeps its value: late requests still find a heap.
    runtimeActive_ = false;
  }
}

bool KSDebugHeap::IsInitialized() {
  Guard guard(mutex_);
  return inner_.IsInitialized() || runtimeActive_;
}

bool KSDebugHeap::IsUsingRuntimeHeap() {
  Guard guard(mutex_);
  return usesRuntimeHeap_;
}

// The report runs outside the lock: it hands text to an application callback.
void* KSDebugHeap::Refused() {
  KSReportMemoryDebuggerHeapExhausted();
  return nullptr;
}

void* KSDebugHeap::Checked(void* block) { return block ? block : Refused(); }

void* KSDebugHeap::Allocate(size_t size) {
  if (allocationsOff_.load(std::memory_order_acquire)) return Refused();
  void* block;
  {
    Guard guard(mutex_);
    block = usesRuntimeHeap_ ? RuntimeHeap()->Allocate(size) : inner_.Allocate(size);
  }
  return Checked(block);
}

void* KSDebugHeap::AllocateAligned(size_t size, size_t alignment) {
  if (allocationsOff_.load(std::memory_order_acquire)) return Refused();
  void* block;
  {
    Guard guard(mutex_);
    block =
        usesRuntimeHeap_ ? RuntimeHeap()->AllocateAligned(size, alignment) : inner_.AllocateAligned(size, alignment);
  }
  return Checked(block);
}

// Alignment 0 stands for the plain forms. A size of 0 frees, which stays
// allowed while allocations are off; any other request is an allocation.
void* KSDebugHeap::Reallocated(void* block, size_t size, size_t alignment) {
  if (size != 0 && allocationsOff_.load(std::memory_order_acquire)) return Refused();
  void* result;
  {
    Guard guard(mutex_);
    if (usesRuntimeHeap_)
      result =
          alignment ? RuntimeHeap()->ReallocateAligned(block, size, alignment) : RuntimeHeap()->Reallocate(block, size);
    else
      result = alignment ? inner_.ReallocateAligned(block, size, alignment) : inner_.Reallocate(block, size);
  }
  return size == 0 ? result : Checked(result);
}

void* KSDebugHeap::Reallocate(void* block, size_t size) { return Reallocated(block, size, 0); }

void* KSDebugHeap::ReallocateAligned(void* block, size_t size, size_t alignment) {
  // Null for an alignment that is not a power of two, as every heap answers.
  if (!KSKRD::IsValidAlignment(alignment)) return nullptr;
  return Reallocated(block, size, alignment);
}

void KSDebugHeap::Free(void* block) {
  Guard guard(mutex_);
  if (usesRuntimeHeap_)
    RuntimeHeap()->Free(block);
  else
    inner_.Free(block);
}

bool KSDebugHeap::CheckHeap() {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->CheckHeap() : inner_.CheckHeap();
}

size_t KSDebugHeap::GetTotalSize() {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetTotalSize() : inner_.GetTotalSize();
}

size_t KSDebugHeap::GetFreeSize() {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetFreeSize() : inner_.GetFreeSize();
}

size_t KSDebugHeap::GetLargestFreeBlockSize() {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetLargestFreeBlockSize() : inner_.GetLargestFreeBlockSize();
}

size_t KSDebugHeap::GetAllocatedBlockCount() {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetAllocatedBlockCount() : inner_.GetAllocatedBlockCount();
}

size_t KSDebugHeap::GetBlockSize(void* block) {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetBlockSize(block) : inner_.GetBlockSize(block);
}

bool KSDebugHeap::Contains(void* address) {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->Contains(address) : inner_.Contains(address);
}

bool KSDebugHeap::GetNextBlockInfo(KSHeapBlockInfo* info) {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->GetNextBlockInfo(info) : inner_.GetNextBlockInfo(info);
}

void* KSDebugHeap::CheckBlock(void* block) {
  Guard guard(mutex_);
  return usesRuntimeHeap_ ? RuntimeHeap()->CheckBlock(block) : inner_.CheckBlock(block);
}

template <class Sink> void KSDebugHeap::WriteUsedBlocks(Sink& sink) {
  Guard guard(mutex_);
  if (usesRuntimeHeap_) {
    sink.Line(kRuntimeLine);
    return;
  }
  WalkBlocks(inner_, sink, [&sink](int32_t, const KSHeapBlockInfo& info) {
    if (info.isFree) return;
    char line[kLineSize];
    KSSNPrintf(line, sizeof line, "Block %#I64x : Heap=[Debug] Size=%d", reinterpret_cast<uintptr_t>(info.header),
               info.size);
    sink.Line(line);
  });
}

template <class Sink> void KSDebugHeap::WriteBlocks(Sink& sink, int32_t format) {
  Guard guard(mutex_);
  if (usesRuntimeHeap_) {
    sink.Line(kRuntimeLine);
    return;
  }
  if (format == KS_DEBUG_HEAP_DUMP_CSV) sink.Line("block number,address,size,status");
  WalkBlocks(inner_, sink, [&sink, format](int32_t number, const KSHeapBlockInfo& info) {
    const uintptr_t header = reinterpret_cast<uintptr_t>(info.header);
    const uintptr_t data = reinterpret_cast<uintptr_t>(info.data);
    const char* status = info.isFree ? "free" : "used";
    char line[kLineSize];
    if (format == KS_DEBUG_HEAP_DUMP_TABLE) {
      KSSNPrintf(line, sizeof line, "[%08d] % 4s %#08I64x - %#08I64x size=% 8d bytes, align/mng % 4d bytes", number,
                 status, header, header + info.size, info.size, data - header);
    } else if (format == KS_DEBUG_HEAP_DUMP_CSV) {
      KSSNPrintf(line, sizeof line, "%d,%#I64x,%#I64x,%I64u,%s", number, header, data, info.size, status);
    } else {
      return;
    }
    sink.Line(line);
  });
}

void KSDebugHeap::PrintUsedBlocks(std::ostream& stream) {
  StdSink sink(stream);
  WriteUsedBlocks(sink);
}

void KSDebugHeap::PrintUsedBlocks(KSIO::KSOutputStream* stream) {
  EngineSink sink(stream);
  WriteUsedBlocks(sink);
}

void KSDebugHeap::PrintBlocks(std::ostream& stream, int32_t format) {
  StdSink sink(stream);
  WriteBlocks(sink, format);
}

void KSDebugHeap::PrintBlocks(KSIO::KSOutputStream* stream, int32_t format) {
  EngineSink sink(stream);
  WriteBlocks(sink, format);
}

} // namespace KSKR

#pragma once
// The memory debugger's infrastructure: a configuration contract through
// which the application supplies the memory the debuggers work in, one debug
// heap over that memory shared by reference counting, a report channel that
// hands finished texts to an application callback, and a builder for
// multi-line error reports made of numbered items.
//
// Texts reach the callback only while a callback is installed, output is
// enabled and no other report is being delivered; anything else is dropped.
// Builds on the debug heap, the sync objects and the engine printf.
#include <cstdarg>
#include <cstdint>

namespace KSKR {

class KSDebugHeap;

using KSDebuggerReportCallback = void (*)(void* userData, const char* text);
using KSDebuggerReleaseCallback = void (*)(void* memoryBlock);

// Filled by the application's GetMemoryDebuggerMemorySource. With no block
// (and size 0) the debuggers' heap runs on the runtime heap.
struct KSMemoryDebuggerMemorySource {
  int32_t reserved;
  uint64_t memorySize;
  void* memoryBlock;
  void* userData;
  KSDebuggerReportCallback reportCallback;
  KSDebuggerReleaseCallback releaseCallback;
};

// The debugger instance: one byte on the debugger's heap.
class KSMemoryDebugger {};

// Item codes of KSReportMemoryDebuggerError.
enum KSMemoryDebuggerErrorItem : int32_t {
  EI_END = -1,
  EI_ALIGN = 0,
  EI_ALLOC_FILE,
  EI_ALLOC_LINE,
  EI_REALLOC_FILE,
  EI_REALLOC_LINE,
  EI_OPE_FILE,
  EI_OPE_LINE,
  EI_FREE_FILE,
  EI_FREE_LINE,
  EI_ALLOCATOR_NAME,
  EI_ALLOCATOR_ID,
  EI_BROKEN_AREA_AFTER_END,
  EI_BROKEN_AREA_BEFORE_PTR,
  EI_COUNTER,
  EI_FILE,
  EI_LINE,
  EI_HEAP_ID,
  EI_HEAP_ID_NONEXISTENT,
  EI_HEAP_NAME,
  EI_CORRECT_HEAP_ID,
  EI_MEMORY_BLOCK_ID,
  EI_ORIGINAL_PTR,
  EI_PRESET_ORIGINAL,
  EI_PTR,
  EI_REGISTERED,
  EI_SIZE,
  EI_THREAD,
  EI_INDEX_PTR,
  EI_TO_FREE_PTR,
  EI_REGISTERED_BLOCK_COUNT,
  EI_COUNTED_BLOCK_COUNT,
  EI_COLLECTED_SIZE,
  EI_BAD_BLOCK_SIZE,
  EI_NAME,
  EI_MEMORY_BELONGS,
  EI_OPERATION_ATTEMPTED,
  EI_HEAP_TOTAL_SIZE,
  EI_HEAP_FREE_SIZE,
  EI_LARGEST_FREE_BLOCK,
  EI_REQUESTED_SIZE,
  EI_BLOCK_NUMBER,
  // Appends nothing; the code that follows it in the list is skipped.
  EI_BACKTRACE,
};

// Receives every delivered text; plain reports pass 0 for both values.
using KSMemoryDebuggerMessageCallback = void (*)(void* context, const char* text, uint64_t first, uint64_t second);

} // namespace KSKR

// The application's configuration function (the engine's weak default calls
// KSDefaultMemoryDebuggerMemorySource).
KSKR::KSMemoryDebuggerMemorySource* GetMemoryDebuggerMemorySource(KSKR::KSMemoryDebuggerMemorySource* source);
// Allowed only while the memory debugger is enabled, or the thread debugger
// is enabled and shares its heap; asks for no block and no callbacks.
KSKR::KSMemoryDebuggerMemorySource* KSDefaultMemoryDebuggerMemorySource(KSKR::KSMemoryDebuggerMemorySource* source);

// Configures on first use and counts a reference.
KSKR::KSDebugHeap* KSAcquireMemoryDebuggerHeap();
// The last reference finalises the heap and hands the block to the release
// callback; the next acquire configures anew.
void KSReleaseMemoryDebuggerHeap();
void KSFreeAndReleaseMemoryDebuggerHeap(void* block);
// The heap object itself, without counting (heap id 1027).
KSKR::KSDebugHeap* KSGetMemoryDebuggerHeap();
bool KSIsMemoryDebuggerHeapConfigured();

KSKR::KSMemoryDebugger* KSGetMemoryDebugger();
// Null while no instance exists; creates nothing.
KSKR::KSMemoryDebugger* KSPeekMemoryDebugger();
void KSDestroyMemoryDebugger();
void KSShutdownMemoryDebugger();

void KSSetMemoryDebuggerMessageCallback(KSKR::KSMemoryDebuggerMessageCallback callback, void* context);
void KSSetMemoryDebuggerOutputEnabled(bool enabled);
bool KSIsMemoryDebuggerOutputEnabled();

// Formats with the engine printf (truncated to 1023 characters) and delivers.
// The heap forms format into a block of the debugger's heap, the local forms
// on the stack.
void KSReportMemoryDebuggerMessage(const char* format, ...);
void KSReportMemoryDebuggerMessageV(const char* format, va_list arguments);
void KSReportMemoryDebuggerMessageLocal(const char* format, ...);
void KSReportMemoryDebuggerMessageLocalV(const char* format, va_list arguments);
// Delivers a text the caller made, with two values for the callback.
void KSReportMemoryDebuggerEvent(const char* text, uint64_t first, uint64_t second);
// (message, item codes..., EI_END, values...): "-------\n", the message as
// it is, then the items' texts filled with the values in order.
void KSReportMemoryDebuggerError(const char* message, ...);
void KSReportNormalNewUsed();
void KSReportArrayAlignError(const char* file, int32_t line);
// Delivers the exhaustion notice, then switches output off until
// KSSetMemoryDebuggerOutputEnabled turns it on again.
void KSReportMemoryDebuggerHeapExhausted();

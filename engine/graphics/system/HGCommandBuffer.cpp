// This file implements the graphics command buffer: recording with its room
// checks, the frame terminator, and the command-by-command reader.
#include "engine/graphics/system/HGCommandBuffer.h"

#include "engine/runtime/KSPanic.h"

namespace KSHG {

namespace {

constexpr const char* kSource = "HGCommandBuffer";
// Below the open command's payload there must stay room for its header and
// handle words and for the frame's two terminator words.
constexpr uintptr_t kHeaderReserve = 16;

uintptr_t AlignUp(uintptr_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

uint8_t* AsPointer(uintptr_t value) { return reinterpret_cast<uint8_t*>(value); }

void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }

uint32_t LoadWord(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

} // namespace

void HGCommandBuffer::SetMemory(void* base, uint64_t size) {
  base_ = static_cast<uint8_t*>(base);
  size_ = size;
  Reset();
}

void HGCommandBuffer::Reset() {
  const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
  payload_ = payloadStart_ = AsPointer(AlignUp(base, 4));
  handle_ = 0;
  kind_ = 0;
  open_ = false;
  // The last whole word of the block; in a block too small to hold one, a
  // position whose room test fails at once.
  header_ = size_ >= 4 ? AsPointer((base + size_ - 4) & ~uintptr_t{3}) : AsPointer(AlignUp(base, 4) - 4);
  headerTop_ = header_;
}

uint8_t* HGCommandBuffer::HeaderLimit() const { return header_ + 4; }

void HGCommandBuffer::Overflow(const char* what) const {
  KS_PANIC(kSource, __LINE__, "%s: command buffer of %llu bytes (configure a larger command buffer size)", what,
           static_cast<unsigned long long>(size_));
}

void HGCommandBuffer::BeginCommand(uint32_t kind, uint32_t handle) {
  if (open_) KS_PANIC(kSource, __LINE__, "BeginCommand(%u) while command %u is still open", kind, kind_);
  if (reinterpret_cast<uintptr_t>(payload_) + kHeaderReserve > reinterpret_cast<uintptr_t>(HeaderLimit()))
    Overflow("One frame's commands exceed the buffer");
  // The reset forgets the last handle, so a frame's first command always
  // carries its handle word, whatever the handle.
  const bool firstOfFrame = header_ == headerTop_;
  kind_ = kind & kHGCommandKindMask;
  if (handle == handle_ && !firstOfFrame) kind_ |= kHGSameEntityBit;
  handle_ = handle;
  payloadStart_ = payload_;
  open_ = true;
}

void* HGCommandBuffer::Reserve(uint64_t size, uint64_t alignment) {
  if (!open_) KS_PANIC(kSource, __LINE__, "payload written outside a command");
  const uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(payload_), alignment);
  const uintptr_t limit = reinterpret_cast<uintptr_t>(HeaderLimit());
  if (size > size_ || at + size + kHeaderReserve > limit) Overflow("One frame's commands exceed the buffer");
  if (at + size - reinterpret_cast<uintptr_t>(payloadStart_) > uint64_t{kHGMaxPayloadWords} * 4)
    Overflow("One command's payload exceeds 32767 words");
  std::memset(payload_, 0, at - reinterpret_cast<uintptr_t>(payload_));
  payload_ = AsPointer(at + size);
  return AsPointer(at);
}

void HGCommandBuffer::EndCommand() {
  if (!open_) KS_PANIC(kSource, __LINE__, "EndCommand without an open command");
  // The room test of every write leaves the padded end inside the payload
  // region, and 32767 words is itself a multiple of 4 bytes.
  uint8_t* end = AsPointer(AlignUp(reinterpret_cast<uintptr_t>(payload_), 4));
  std::memset(payload_, 0, static_cast<size_t>(end - payload_));
  const uint32_t words = static_cast<uint32_t>((end - payloadStart_) / 4);
  StoreWord(header_, words << kHGPayloadWordShift | kind_);
  header_ -= 4;
  if (!(kind_ & kHGSameEntityBit)) {
    StoreWord(header_, handle_);
    header_ -= 4;
  }
  payload_ = payloadStart_ = end;
  kind_ = 0;
  open_ = false;
}

void HGCommandBuffer::Terminate() {
  if (open_) KS_PANIC(kSource, __LINE__, "the frame ends while command %u is open", kind_);
  if (reinterpret_cast<uintptr_t>(payload_) + 8 > reinterpret_cast<uintptr_t>(HeaderLimit()))
    Overflow("The frame's terminator does not fit");
  StoreWord(header_, 0);
  StoreWord(header_ - 4, 0);
  header_ -= 8;
}

uint64_t HGCommandBuffer::GetUsedPayloadBytes() const { return static_cast<uint64_t>(payload_ - base_); }

uint64_t HGCommandBuffer::GetUsedHeaderBytes() const { return static_cast<uint64_t>(headerTop_ - header_); }

bool HGCommandBuffer::NextCommand() {
  const uint32_t header = LoadWord(header_);
  header_ -= 4;
  kind_ = header & (kHGCommandKindMask | kHGSameEntityBit);
  payload_ = payloadStart_;
  payloadStart_ = payload_ + uint64_t{header >> kHGPayloadWordShift} * 4;
  if (!(header & kHGSameEntityBit)) {
    handle_ = LoadWord(header_);
    header_ -= 4;
  }
  if (payloadStart_ > HeaderLimit()) KS_PANIC(kSource, __LINE__, "a replayed payload runs into the header words");
  return GetKind() != kHGCommandEnd;
}

const void* HGCommandBuffer::Take(uint64_t size, uint64_t alignment) {
  const uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(payload_), alignment);
  const uintptr_t end = reinterpret_cast<uintptr_t>(payloadStart_);
  if (at > end || size > end - at) return nullptr;
  payload_ = AsPointer(at + size);
  return AsPointer(at);
}

} // namespace KSHG

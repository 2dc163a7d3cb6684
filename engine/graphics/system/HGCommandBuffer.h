#pragma once
// One frame's graphics command buffer: the main thread records commands into
// it, and one frame later the render thread replays it through the same
// object, which then serves as the reader that entity handlers take.
//
// Payloads grow upward from the start of the block, 32-bit header words (and
// the handle word of a command for a new entity) downward from its end.
// Every payload item is placed at an alignment computed on its absolute
// address, so the reader, aligning the same way from the same start, finds
// the same padding. Recording never writes outside the block: a frame that
// would make the two regions meet, or a payload longer than a header can
// describe, stops the program with a message naming the buffer's size.
//
// Threads: one thread records, and a buffer is replayed only once its
// recording has been closed and handed over; the object takes no lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/graphics/system/HGCommandKind.h"
#include "platform/os/thread/Thread.h"

namespace KSHG {

// Checked and sanitizer builds stop recording from a thread that does not
// hold the render lock.
#if KS_ASSERTS || KS_SANITIZE
constexpr bool kHGRenderLockChecked = true;
#else
constexpr bool kHGRenderLockChecked = false;
#endif

// The alignment word written before a seed: 16 for seeds that need it, 8 for
// every other.
template <class Seed> constexpr uint64_t kHGSeedAlignment = alignof(Seed) > 8 ? 16 : 8;

class HGCommandBuffer {
public:
  HGCommandBuffer() = default;
  HGCommandBuffer(void* base, uint64_t size) { SetMemory(base, size); }
  HGCommandBuffer(const HGCommandBuffer&) = delete;
  HGCommandBuffer& operator=(const HGCommandBuffer&) = delete;

  // Hands the buffer its block and puts it in the reset state, which is also
  // the starting state of a reader.
  void SetMemory(void* base, uint64_t size);
  void Reset();

  void* GetBase() const { return base_; }
  uint64_t GetSize() const { return size_; }

  // Recording.
  void BeginCommand(uint32_t kind, uint32_t handle) {
    if (kHGRenderLockChecked && lockOwner_) CheckRenderLock();
    if (open_) StillOpen(kind);
    if (Address(payload_) + kHeaderReserve > Address(header_) + 4) Overflow(kCommandsMessage);
    // The reset forgets the last handle, so a frame's first command always
    // carries its handle word, whatever the handle.
    kind_ = kind & kHGCommandKindMask;
    if (handle == handle_ && header_ != headerTop_) kind_ |= kHGSameEntityBit;
    handle_ = handle;
    payloadStart_ = payload_;
    open_ = true;
  }
  void EndCommand() {
    if (!open_) NotOpen("EndCommand without an open command");
    // The room test of every write leaves the padded end inside the payload
    // region, and 32767 words is itself a multiple of 4 bytes.
    uint8_t* end = Pad(payload_, 4);
    const uint32_t words = static_cast<uint32_t>((end - payloadStart_) >> 2);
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
  // The next size bytes of the open command's payload at the given alignment
  // (a power of two up to 16), zero-filled padding before them.
  void* Reserve(uint64_t size, uint64_t alignment) {
    if (!open_) NotOpen("payload written outside a command");
    const uintptr_t at = AlignUp(Address(payload_), alignment);
    if (size > size_ || at + size + kHeaderReserve > Address(header_) + 4) Overflow(kCommandsMessage);
    if (at + size - Address(payloadStart_) > uint64_t{kHGMaxPayloadWords} * 4) Overflow(kPayloadMessage);
    Pad(payload_, alignment);
    payload_ = reinterpret_cast<uint8_t*>(at + size);
    return reinterpret_cast<void*>(at);
  }
  template <class T> void Write(const T& value, uint64_t alignment) {
    std::memcpy(Reserve(sizeof(T), alignment), &value, sizeof(T));
  }
  void WriteBytes(const void* data, uint64_t size, uint64_t alignment) {
    if (size) std::memcpy(Reserve(size, alignment), data, size);
  }
  // Records a whole create command for the handle except the seed's bytes
  // and returns where the caller constructs the seed.
  template <class Seed> void* AllocateSeed(uint32_t handle) {
    constexpr uint64_t alignment = kHGSeedAlignment<Seed>;
    static_assert(alignof(Seed) <= alignment, "a seed fits the alignment its create command announces");
    static_assert(8 + alignment + sizeof(Seed) <= uint64_t{kHGMaxPayloadWords} * 4, "a seed fits one payload");
    BeginCommand(kHGCommandCreate, handle);
    Write<uint64_t>(alignment, 8);
    void* seed = Reserve(sizeof(Seed), alignment);
    EndCommand();
    return seed;
  }
  // Records kind 74: the precompiled plan entity compiles the plan.
  void CompileDrawPlan(uint32_t precompiled, uint32_t plan) {
    BeginCommand(kHGCommandCompileDrawPlan, precompiled);
    Write(plan, 4);
    EndCommand();
  }
  // Plan and camera recorders that the graphics manager, the scene renderer
  // and the time markers share; every one records whole commands.
  //
  // Kind 22 to the plan: BeginTargetSurface (colour, depth, extra), then the
  // viewport and scissor of the colour surface, or of the depth surface when
  // there is no colour one, or neither when both are 0.
  void AddDrawPlanTargets(uint32_t plan, uint32_t colour, uint32_t depth, uint32_t extra);
  // Kind 22: AddSurfaceViewportRect or AddSurfaceScissorBox of the surface.
  void AddSurfaceViewportRect(uint32_t plan, uint32_t surface);
  void AddSurfaceScissorBox(uint32_t plan, uint32_t surface);
  // Kind 22: BeginTargetCamera, then AddCullingCamera of the same camera when
  // culling is asked for.
  void BeginTargetCameraWithCulling(uint32_t plan, uint32_t camera, bool culling);
  // Kinds 60 and 59 to the camera, the values in this order.
  void SetOrthoProjection(uint32_t camera, float top, float bottom, float left, float right, float nearZ, float farZ);
  void SetPerspectiveProjection(uint32_t camera, float fieldOfView, float aspect, float nearZ, float farZ);

  // Checked builds: from now on, recording from a thread other than the one
  // whose id the word holds (the render lock's owner) stops the program;
  // null switches the check off.
  void SetRenderLockOwner(const std::atomic<int32_t>* owner) { lockOwner_ = owner; }

  // Closes the frame: a zero header word and a zero handle word.
  void Terminate();
  uint64_t GetUsedPayloadBytes() const;
  uint64_t GetUsedHeaderBytes() const;
  bool IsCommandOpen() const { return open_; }

  // Reading. NextCommand moves to the next command and is false at the end
  // of the frame; the payload position then starts the command's payload.
  bool NextCommand() {
    const uint32_t header = LoadWord(header_);
    header_ -= 4;
    kind_ = header & (kHGCommandKindMask | kHGSameEntityBit);
    payload_ = payloadStart_;
    payloadStart_ = payload_ + uint64_t{header >> kHGPayloadWordShift} * 4;
    if (!(header & kHGSameEntityBit)) {
      handle_ = LoadWord(header_);
      header_ -= 4;
    }
    if (payloadStart_ > header_ + 4) Corrupt();
    return GetKind() != kHGCommandEnd;
  }
  uint32_t GetKind() const { return kind_ & kHGCommandKindMask; }
  uint32_t GetHandle() const { return handle_; }
  bool IsSameEntity() const { return (kind_ & kHGSameEntityBit) != 0; }
  const uint8_t* GetPayloadPosition() const { return payload_; }
  void SetPayloadPosition(const void* position) { payload_ = static_cast<uint8_t*>(const_cast<void*>(position)); }
  const uint8_t* GetPayloadEnd() const { return payloadStart_; }
  // Aligns the read position and hands out the next size payload bytes, or
  // null (position unchanged) when the command's payload holds fewer.
  const void* Take(uint64_t size, uint64_t alignment) {
    const uintptr_t at = AlignUp(Address(payload_), alignment);
    const uintptr_t end = Address(payloadStart_);
    if (at > end || size > end - at) return nullptr;
    payload_ = reinterpret_cast<uint8_t*>(at + size);
    return reinterpret_cast<const void*>(at);
  }
  template <class T> bool Read(T& value, uint64_t alignment) {
    const void* at = Take(sizeof(T), alignment);
    if (!at) return false;
    std::memcpy(&value, at, sizeof(T));
    return true;
  }

private:
  // Below the open command's payload there must stay room for its header and
  // handle words and for the frame's two terminator words.
  static constexpr uintptr_t kHeaderReserve = 16;
  static constexpr const char* kCommandsMessage = "One frame's commands exceed the buffer";
  static constexpr const char* kPayloadMessage = "One command's payload exceeds 32767 words";

  static uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  static uintptr_t AlignUp(uintptr_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
  static void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, sizeof word); }
  static uint32_t LoadWord(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  // Zero-fills from p up to the next multiple of the alignment; returns the
  // aligned position.
  static uint8_t* Pad(uint8_t* p, uint64_t alignment) {
    uint8_t* const end = reinterpret_cast<uint8_t*>(AlignUp(Address(p), alignment));
    while (p < end)
      *p++ = 0;
    return end;
  }
  [[noreturn]] void Overflow(const char* what) const;
  [[noreturn]] void StillOpen(uint32_t kind) const;
  [[noreturn]] static void NotOpen(const char* what);
  [[noreturn]] static void Corrupt();
  void CheckRenderLock() const {
    const int32_t owner = lockOwner_->load(std::memory_order_acquire);
    if (owner != static_cast<int32_t>(platform::os::CurrentThreadId())) NotLocked(owner);
  }
  [[noreturn]] static void NotLocked(int32_t owner);

  // While recording: the write position and the open command's payload
  // start. While reading: the read position and the current payload's end.
  uint8_t* payload_ = nullptr;
  uint8_t* payloadStart_ = nullptr;
  uint32_t handle_ = 0;
  uint32_t kind_ = 0;
  uint8_t* header_ = nullptr;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  uint8_t* headerTop_ = nullptr;
  bool open_ = false;
  const std::atomic<int32_t>* lockOwner_ = nullptr;
};

} // namespace KSHG

#pragma once
// A byte ring for one producer thread and one consumer thread, without locks.
// The producer writes at the write index and then publishes by moving it; the
// consumer peeks or reads at the read index and then frees by moving it. Each
// index is moved by one side only (an atomic exchange) and read by the other
// (an atomic load); one byte always stays free, so equal indices mean empty.
// The storage belongs to the ring's user. The multiplayer session frames its
// packets as records: an 8-byte header (type, payload length) then the
// payload; PushRecord and PopRecord run that exchange.
#include <atomic>
#include <cstdint>

namespace NS_PYRN {

class ByteRing {
public:
  static constexpr uint32_t kRecordHeaderSize = 8;

  ByteRing() = default;
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  void Clear();
  // The indices are left as they are.
  void Attach(uint8_t* data, uint32_t capacity);
  // Not while either side is active. Answers the old read index.
  uint32_t Reset();

  uint32_t GetAvailable() const;
  uint32_t GetFree() const;
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetReadIndex() const { return readIndex_.load(std::memory_order_acquire); }
  uint32_t GetWriteIndex() const { return writeIndex_.load(std::memory_order_acquire); }

  // Copies to (write index + offset) modulo capacity, split at the end; no
  // space check and the write index stays. A length of the capacity or more
  // can never fit and answers 0 without copying.
  uint32_t WriteAt(const void* source, uint32_t length, uint32_t offset);
  // 0 without copying when fewer than length + offset bytes (counted in 64
  // bits) are available; otherwise copies from (read index + offset).
  uint32_t PeekAt(void* destination, uint32_t length, uint32_t offset) const;
  // As PeekAt without the availability check; a length of the capacity or
  // more answers 0.
  uint32_t ReadAt(void* destination, uint32_t length, uint32_t offset) const;

  // Producer: makes `count` written bytes visible to the consumer.
  void Publish(uint32_t count);
  // Consumer: gives `count` read bytes back to the producer.
  void Consume(uint32_t count);

  // Producer: one framed record; false, with nothing published, when it does
  // not fit.
  bool PushRecord(uint32_t type, const void* payload, uint32_t length);
  // Consumer: the oldest record when one is complete and its payload fits the
  // buffer; false otherwise, leaving it in the ring.
  bool PopRecord(uint32_t* type, void* payload, uint32_t capacity, uint32_t* length);

private:
  void CopyOut(void* destination, uint32_t length, uint64_t start) const;

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  // Each index on a cache line of its own: the two sides write them, and
  // sharing a line would bounce it between the cores on every record.
  alignas(64) std::atomic<uint32_t> readIndex_{0};
  alignas(64) std::atomic<uint32_t> writeIndex_{0};
};

} // namespace NS_PYRN

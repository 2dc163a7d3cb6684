#pragma once
// Writing of compressed containers: one complete DCX container from a source
// (a seekable input stream or a memory block) into a destination (a seekable
// output stream or a caller buffer), in repeatable steps. The head is written
// last, into room reserved before the compressed data, so the data is
// written once and never moved.
#include <cstdint>

#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/runtime/stream/KSSeekableInputStream.h"
#include "engine/runtime/stream/KSSeekableOutputStream.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM {

// The room reserved for the head is exact: the compressor tells the size of
// the attribute chunk it will build for the source's size. A head that comes
// out another size (a source that delivered another amount than its size
// said) fails the container instead of overwriting the data.
class KSSimpleCompressionUtility {
public:
  static constexpr uint32_t kDefaultWorkBufferSize = 4096;

  KSSimpleCompressionUtility();
  ~KSSimpleCompressionUtility();
  KSSimpleCompressionUtility(const KSSimpleCompressionUtility&) = delete;
  KSSimpleCompressionUtility& operator=(const KSSimpleCompressionUtility&) = delete;

  // Choose the compressor once, by attribute text or by profile chunk, made
  // on the allocator (null: the runtime heap). False when one is set already
  // or none could be made.
  bool SetAttribute(const char* text, KSKR::KSAllocator* allocator);
  bool SetProfile(const KSProfileChunk* chunk, KSKR::KSAllocator* allocator);
  // Destroys the compressor. True.
  bool Release();

  // The open modes; each needs a compressor that is set and not open, and a
  // source that is not empty. Memory blocks and buffers must stay alive
  // while open. A work size of 0 means 4096 bytes.
  bool OpenStreamToStream(KSIO::KSSeekableInputStream* source, KSIO::KSSeekableOutputStream* output, uint32_t workSize);
  bool OpenStreamToBuffer(KSIO::KSSeekableInputStream* source, void* destination, uint32_t size, uint32_t workSize);
  bool OpenBufferToStream(const void* data, uint32_t size, KSIO::KSSeekableOutputStream* output);
  bool OpenBufferToBuffer(const void* data, uint32_t size, void* destination, uint32_t destinationSize);

  // One step: with single 0 as far as the source allows now, otherwise one
  // read or one write. 0: call again; 1: the container is complete (also when
  // not open); KS_CM_RESULT_FAILURE: the source, the compressor or the
  // destination failed, or the head did not come out as reserved. 1 and
  // failures reset the utility.
  int32_t EncodeStep(int32_t single);
  // Ends a run; the compressor stays for the next open.
  void Reset();
  bool IsOpen();

  // The container of the last complete run: its plain size, and its length
  // in the destination (0 after a failed run).
  uint32_t GetUncompressedSize() const { return lastSizeChunk_.GetPlainSize(); }
  uint64_t GetContainerSize() const;

private:
  bool Begin(KSIO::KSSeekableInputStream* source, KSIO::KSSeekableOutputStream* output);
  bool BeginContainer();
  int32_t Pump(int32_t single);
  bool FinishContainer();
  uint64_t GetSourceSize();
  bool GetCompressorProfile(KSProfileChunk* out);

  KSCompressionStream* compressor_ = nullptr;
  KSIO::KSSeekableInputStream* source_ = nullptr;
  KSIO::KSSeekableOutputStream* outputStream_ = nullptr;
  KSKR::KSAllocator* allocator_ = nullptr;
  // Stream source: the work buffer (owned); memory source: the cursor.
  uint8_t* buffer_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  uint64_t count_ = 0;
  uint64_t consumed_ = 0;
  uint32_t workBufferSize_ = 0;
  uint64_t sourceSize_ = 0;
  uint64_t taken_ = 0; // plain bytes handed to the compressor
  uint64_t headerSize_ = 0;
  uint64_t headerPosition_ = 0;
  KSIO::KSMemoryOutputStream memoryOutput_;
  KSSizeChunk lastSizeChunk_;
  uint64_t lastHeaderSize_ = 0;
};

} // namespace KSCM

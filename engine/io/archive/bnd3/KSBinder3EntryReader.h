#pragma once
// Declares KSBinder3EntryReader: reads one BND3 entry through the range stream over its stored bytes.
#include <cstdint>

#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/io/archive/bnd3/KSBinder3EntryInfo.h"
#include "engine/io/archive/bnd3/KSCompressFileAsyncReadTask.h"
#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/kernel/thread/KSThread.h"

namespace KSCM {
class KSSeekableDecompressionStream;
}

namespace KSIO {

class KSStreamDomainDecorator;

// Reads one BND3 entry through the range stream over its stored bytes: the
// stored bytes as they are (raw reads and entries that are not compressed),
// or inflated, either by a plain deflate stream or, when the stored bytes
// are one of the engine's compressed containers, by the container stream.
// Reads are positioned: the caller sets the entry position before each.
class KSBinder3EntryReader {
public:
  // Modes of a compressed entry.
  static constexpr int32_t kModePlain = 0;
  static constexpr int32_t kModeContainer = 1;

  explicit KSBinder3EntryReader(KSKR::KSAllocator* allocator);
  virtual ~KSBinder3EntryReader();
  KSBinder3EntryReader(const KSBinder3EntryReader&) = delete;
  KSBinder3EntryReader& operator=(const KSBinder3EntryReader&) = delete;

  // Forgets the last entry and prepares the resources the new one needs;
  // false when they cannot be made.
  bool Begin(const KSBinder3EntryInfo* entry);
  void Release();
  void SetPosition(uint64_t position) { position_ = position; }
  bool Open(KSStreamDomainDecorator* source, bool asynchronous, bool raw);
  // The count read (0 at the end), or -1.
  int32_t Read(void* buffer, uint64_t size, KSStreamDomainDecorator* source);
  bool ReadAsync(void* buffer, uint64_t size, KSStreamDomainDecorator* source);
  // False when the read failed. *newPosition gets the entry position after
  // a finished read.
  bool Wait(uint64_t* pending, uint64_t* transferred, uint64_t* newPosition, KSStreamDomainDecorator* source);
  void Close();

  // Stored bytes are handed out as they are.
  bool IsPassThrough() const { return raw_ || !entry_ || !entry_->IsCompressed(); }
  int32_t GetMode() const { return mode_; }
  // The inflated size the entry (or its container) declares; 0 when unknown.
  uint64_t GetDeclaredSize() const;

private:
  int32_t ReadInflated(void* buffer, uint64_t size, KSStreamDomainDecorator* source);
  int32_t ReadPlain(void* buffer, uint64_t size);
  int32_t ReadContainer(void* buffer, uint64_t size, KSStreamDomainDecorator* source);
  // Lets a running worker finish and destroys it.
  void JoinWorker();

  const KSBinder3EntryInfo* entry_ = nullptr;
  bool raw_ = false;
  bool containerOpen_ = false;
  bool asyncPending_ = false;
  uint64_t position_ = 0;
  // Inflated bytes the container stream has handed out so far.
  uint64_t containerPosition_ = 0;
  int32_t mode_ = kModePlain;
  uint8_t* workBuffer_ = nullptr;
  uint64_t workSize_ = 0;
  KSCM::KSSimpleDecompressionUtility::AutoProfileDecStream container_;
  KSCM::KSSeekableDecompressionStream* plain_ = nullptr;
  KSKR::KSThread* worker_ = nullptr;
  KSCompressFileAsyncReadTask task_;
  KSKR::KSAllocator* allocator_;
};

} // namespace KSIO

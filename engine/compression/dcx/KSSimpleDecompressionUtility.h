#pragma once
// Decoding of compressed containers for the rest of the engine: a stream that
// recognises a container by its head (DCX, or the raw profile layout), has
// the compressor registry make the matching decoder and reads through it, and
// a utility that drives one container from a source (stream or memory block)
// into a target (caller buffer or output stream) in repeatable steps.
#include <cstdint>

#include "engine/compression/KSDecompressionStream.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSOutputStream.h"
#include "engine/kernel/allocator/KSAllocator.h"

namespace KSCM {

class KSSimpleDecompressionUtility {
public:
  // Reads any container without knowing its algorithm in advance. Open reads
  // the head, keeps the size chunk and a copy of the attribute chunk, and
  // opens the decoder over the rest of the source; the decoder object is
  // kept across Close and reused for the next container of the same profile.
  //
  // A head that breaks the container rules, asks for more than the limits of
  // KSDcxHeader.h, or names a profile no back end decodes, fails the open
  // with the status KS_CM_STATUS_DECODE_ERROR. So does data that ends with
  // another plain size than the head declared, or that goes beyond it.
  class AutoProfileDecStream : public KSDecompressionStream {
  public:
    AutoProfileDecStream();
    ~AutoProfileDecStream() override { DestroyDecoder(); }

    void SetStatus(int32_t status) override { status_ = status; }
    int32_t GetStatus() override { return status_; }
    int32_t Read(void* buffer, uint64_t size) override;
    bool CanRead() override;
    uint64_t GetRemaining() override;
    uint64_t Skip(uint64_t count) override;
    // Closes the decoder but keeps it; frees the attribute chunk copy.
    void Close() override;
    bool IsOpen() override { return decoder_ && decoder_->IsOpen(); }

    bool Open(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk) override;
    KSSizeChunk* GetSizeChunk(KSSizeChunk* out) override;
    bool IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) override;
    bool SetProfile(const KSProfileChunk* chunk) override;
    bool GetProfileChunk(KSProfileChunk* out) override;

    // Where the decoder and the attribute chunk copy come from; null selects
    // the runtime heap. A decoder made on another allocator is destroyed first.
    bool SetAllocator(KSKR::KSAllocator* allocator);
    KSKR::KSAllocator* GetAllocator() const { return allocator_; }
    void DestroyDecoder();
    // The declared sizes of the open container.
    uint32_t GetUncompressedSize() const { return sizeChunk_.GetPlainSize(); }
    uint32_t GetCompressedSize() const { return sizeChunk_.GetCompressedSize(); }
    // 1: make a new decoder for every container.
    void SetRecreateDecoder(int32_t flag) { recreateDecoder_ = flag; }
    KSDecompressionStream* GetDecoder() const { return decoder_; }

  private:
    bool OpenContainer(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk);
    void DropUnusableDecoder(const KSProfileChunk* profile);
    bool MakeDecoder(const KSProfileChunk* profile);
    void CheckDecodedSize(int64_t result);

    KSDecompressionStream* decoder_ = nullptr;
    KSKR::KSAllocator* allocator_ = nullptr;
    KSSizeChunk sizeChunk_;
    KSAttributeChunkHead* attributeChunk_ = nullptr;
    int32_t status_ = 0;
    int32_t recreateDecoder_ = 0;
  };

  static constexpr uint32_t kDefaultWorkBufferSize = 65536;

  KSSimpleDecompressionUtility() = default;
  ~KSSimpleDecompressionUtility() { Finalize(); }
  KSSimpleDecompressionUtility(const KSSimpleDecompressionUtility&) = delete;
  KSSimpleDecompressionUtility& operator=(const KSSimpleDecompressionUtility&) = delete;

  bool SetAllocator(KSKR::KSAllocator* allocator) { return stream_.SetAllocator(allocator); }

  // The open modes; each answers whether the container was opened. Memory
  // blocks must stay alive while open. A work size of 0 means 65536 bytes.
  bool OpenStream(KSIO::KSInputStream* source, const KSAttributeChunkHead* attributeChunk);
  bool OpenMemory(const void* data, uint32_t size, const KSAttributeChunkHead* attributeChunk);
  bool OpenStreamToStream(KSIO::KSInputStream* source, KSIO::KSOutputStream* output, uint32_t workSize,
                          const KSAttributeChunkHead* attributeChunk);
  bool OpenStreamToBuffer(KSIO::KSInputStream* source, void* destination, uint32_t size,
                          const KSAttributeChunkHead* attributeChunk);
  bool OpenMemoryToStream(const void* data, uint32_t size, KSIO::KSOutputStream* output, uint32_t workSize,
                          const KSAttributeChunkHead* attributeChunk);
  bool OpenMemoryToBuffer(const void* data, uint32_t size, void* destination, uint32_t destinationSize,
                          const KSAttributeChunkHead* attributeChunk);
  // Targets for OpenStream and OpenMemory, once per open.
  bool SetTargetBuffer(void* destination, uint32_t size);
  bool SetTargetStream(KSIO::KSOutputStream* output, uint32_t workSize);

  // Moves decoded bytes to the target: with single 0 as far as the source
  // allows now, otherwise one read or one write. 0: call again; 1: finished
  // (also when not open, and when a buffer target is full); KS_CM_RESULT_FAILURE
  // when the stream (damaged or mis-sized data) or the target failed;
  // KS_CM_RESULT_NO_TARGET when open without a target. 1 and failures close
  // the utility.
  int32_t DecodeStep(int32_t single);
  void Reset();
  // Destroys the decoder and forgets the allocator.
  void Finalize();
  bool IsOpen() { return stream_.IsOpen(); }

  uint32_t GetUncompressedSize() const { return stream_.GetUncompressedSize(); }
  uint32_t GetCompressedSize() const { return stream_.GetCompressedSize(); }
  uint32_t GetDecodedSize();
  uint32_t GetDecodedCompressedSize();
  void SetRecreateDecoder(int32_t flag) { stream_.SetRecreateDecoder(flag); }
  AutoProfileDecStream& GetStream() { return stream_; }

private:
  bool OpenMemoryInput(const void* data, uint32_t size);
  bool AllocateWorkBuffer(uint32_t workSize);
  void FreeWorkBuffer();
  int32_t EndDecode(int32_t result);

  AutoProfileDecStream stream_;
  KSIO::KSOutputStream* outputStream_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint64_t count_ = 0;
  uint64_t consumed_ = 0;
  uint32_t workBufferSize_ = 0;
  KSIO::KSMemoryInputStream memoryInput_;
};

} // namespace KSCM

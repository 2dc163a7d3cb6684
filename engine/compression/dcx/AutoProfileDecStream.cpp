// Implements the decompression stream that picks its decoder from the container's profile chunk.
#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/KSOwnedObject.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/kernel/heap/KSTemporaryHeap.h"

namespace KSCM {

namespace {

// Every head read must deliver exactly what it asks for.
bool ReadFully(KSIO::KSInputStream* source, void* buffer, uint32_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    const int32_t got = source->Read(out + done, size - done);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

// Skips exactly count bytes. A count beyond what the source still holds is
// refused before the source is asked, so a wrapped padding count never
// reaches it.
bool SkipFully(KSIO::KSInputStream* source, uint64_t count) {
  if (count == 0) return true;
  if (count > source->GetRemaining() || count >= KSIO::KS_IO_TRANSFER_LIMIT) return false;
  return source->Skip(count) == count;
}

// Reads the rest of a profile chunk whose first four bytes are at the start
// of a scratch block of the calling thread's temporary heap; the block grows
// to the chunk's size. Null when the chunk breaks the rules.
KSProfileChunk* ReadProfileChunk(KSIO::KSInputStream* source, const uint8_t (&first)[4]) {
  auto* chunk = static_cast<uint8_t*>(KSAllocateThreadTemporary(KS_DCX_PROFILE_CHUNK_SIZE));
  if (!chunk) return nullptr;
  std::memcpy(chunk, first, 4);
  if (!ReadFully(source, chunk + 4, KS_DCX_PROFILE_CHUNK_SIZE - 4)) return nullptr;
  if (!HasMagic(chunk, KS_DCX_PROFILE_MAGIC)) return nullptr;
  const uint32_t size = LoadBE32(chunk + 8);
  // Every reader lays the chunk out as at least its 32-byte head; a larger
  // chunk only carries bytes no reader uses.
  if (size < KS_DCX_PROFILE_CHUNK_SIZE || size > KS_DCX_MAX_PROFILE_CHUNK_SIZE) return nullptr;
  if (size > KS_DCX_PROFILE_CHUNK_SIZE) {
    chunk = static_cast<uint8_t*>(KSReallocateThreadTemporary(chunk, size));
    if (!chunk || !ReadFully(source, chunk + KS_DCX_PROFILE_CHUNK_SIZE, size - KS_DCX_PROFILE_CHUNK_SIZE))
      return nullptr;
  }
  return reinterpret_cast<KSProfileChunk*>(chunk);
}

bool ReadSizeChunk(KSIO::KSInputStream* source, KSSizeChunk* chunk) {
  return ReadFully(source, chunk, sizeof *chunk) && chunk->IsValid() &&
         chunk->GetPlainSize() <= KSGetDcxPlainSizeLimit();
}

} // namespace

KSSimpleDecompressionUtility::AutoProfileDecStream::AutoProfileDecStream() : sizeChunk_(KSSizeChunk::Make(0, 0)) {}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::SetAllocator(KSKR::KSAllocator* allocator) {
  if (decoder_) DestroyDecoder();
  allocator_ = allocator ? allocator : KSGetRuntimeHeapAllocator();
  return allocator_ != nullptr;
}

void KSSimpleDecompressionUtility::AutoProfileDecStream::DestroyDecoder() {
  // No status is read here, so that an owner may go after its source.
  if (decoder_) decoder_->Close();
  if (attributeChunk_) {
    allocator_->Free(attributeChunk_);
    attributeChunk_ = nullptr;
  }
  if (decoder_) detail::DestroyOwned(decoder_, allocator_);
  decoder_ = nullptr;
  allocator_ = nullptr;
}

void KSSimpleDecompressionUtility::AutoProfileDecStream::CheckDecodedSize(int64_t result) {
  if (!decoder_ || status_ != KSIO::KS_IO_OK) return;
  KSSizeChunk decoded;
  decoder_->GetSizeChunk(&decoded);
  // Data that goes beyond its declared size, or ends short of it, does not
  // match its head; passing it on as whole would hide the damage.
  const bool ended = result < 0;
  if (decoded.GetPlainSize() > GetUncompressedSize() || (ended && decoded.GetPlainSize() != GetUncompressedSize()))
    status_ = KS_CM_STATUS_DECODE_ERROR;
}

int32_t KSSimpleDecompressionUtility::AutoProfileDecStream::Read(void* buffer, uint64_t size) {
  if (!decoder_) return -1;
  const int32_t result = decoder_->Read(buffer, size);
  SetStatus(decoder_->GetStatus());
  if (decoder_->IsOpen()) CheckDecodedSize(result);
  return result;
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::CanRead() {
  if (!decoder_) return false;
  const bool readable = decoder_->CanRead();
  SetStatus(decoder_->GetStatus());
  return readable;
}

uint64_t KSSimpleDecompressionUtility::AutoProfileDecStream::GetRemaining() {
  if (!decoder_) return 0;
  const uint64_t remaining = decoder_->GetRemaining();
  SetStatus(decoder_->GetStatus());
  return remaining;
}

uint64_t KSSimpleDecompressionUtility::AutoProfileDecStream::Skip(uint64_t count) {
  if (!decoder_) return 0;
  const uint64_t skipped = decoder_->Skip(count);
  SetStatus(decoder_->GetStatus());
  if (decoder_->IsOpen()) CheckDecodedSize(0);
  return skipped;
}

void KSSimpleDecompressionUtility::AutoProfileDecStream::Close() {
  if (decoder_) {
    SetStatus(decoder_->GetStatus());
    decoder_->Close();
  }
  if (attributeChunk_) {
    allocator_->Free(attributeChunk_);
    attributeChunk_ = nullptr;
  }
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::Open(KSIO::KSInputStream* source,
                                                              const KSAttributeChunkHead* attributeChunk) {
  if (!source || !source->IsOpen() || IsOpen()) return false;
  if (!allocator_) allocator_ = KSGetRuntimeHeapAllocator();
  bool opened;
  {
    // Scratch chunk images live in the calling thread's temporary heap until
    // the head is read, whatever the outcome.
    KSKR::KSTemporaryHeap scratch;
    opened = OpenContainer(source, attributeChunk);
  }
  if (!opened) {
    if (attributeChunk_) {
      allocator_->Free(attributeChunk_);
      attributeChunk_ = nullptr;
    }
    status_ = KS_CM_STATUS_DECODE_ERROR;
    return false;
  }
  status_ = KSIO::KS_IO_OK;
  return true;
}

void KSSimpleDecompressionUtility::AutoProfileDecStream::DropUnusableDecoder(const KSProfileChunk* profile) {
  if (decoder_ && (!decoder_->SetProfile(profile) || recreateDecoder_ == 1)) {
    detail::DestroyOwned(decoder_, allocator_);
    decoder_ = nullptr;
  }
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::MakeDecoder(const KSProfileChunk* profile) {
  if (!decoder_) decoder_ = CreateDecompressionStreamByProfile(profile, allocator_);
  return decoder_ != nullptr;
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::OpenContainer(KSIO::KSInputStream* source,
                                                                       const KSAttributeChunkHead* attributeChunk) {
  if (source->GetRemaining() < KS_DCX_MIN_STREAM_SIZE) return false;
  uint8_t first[4];
  if (!ReadFully(source, first, 4)) return false;

  if (HasMagic(first, KS_DCX_PROFILE_MAGIC)) {
    const KSProfileChunk* profile = ReadProfileChunk(source, first);
    KSSizeChunk sizeChunk;
    if (!profile || !ReadSizeChunk(source, &sizeChunk)) return false;
    sizeChunk_ = sizeChunk;
    const uint16_t head = static_cast<uint16_t>(profile->GetSize() + KS_DCX_SIZE_CHUNK_SIZE);
    if (!SkipFully(source, AlignUp(head, profile->GetAlignment()) - head)) return false;
    DropUnusableDecoder(profile);
    // The caller's attribute chunk goes to the decoder as it is; it must
    // outlive the decoding.
    return MakeDecoder(profile) && decoder_->Open(source, attributeChunk);
  }

  if (source->GetRemaining() + 4 < KS_DCX_MIN_CONTAINER_SIZE) return false;
  KSDcxHeader header;
  std::memcpy(&header, first, 4);
  if (!ReadFully(source, reinterpret_cast<uint8_t*>(&header) + 4, sizeof header - 4) || !header.IsValid()) return false;
  KSSizeChunk sizeChunk;
  if (!ReadSizeChunk(source, &sizeChunk)) return false;
  sizeChunk_ = sizeChunk;
  uint8_t profileFirst[4];
  if (!ReadFully(source, profileFirst, 4)) return false;
  const KSProfileChunk* profile = ReadProfileChunk(source, profileFirst);
  if (!profile) return false;

  KSAttributeChunkHead head;
  if (!ReadFully(source, &head, sizeof head)) return false;
  const uint32_t attributeSize = head.GetSize();
  // A chunk smaller than its own head cannot hold the head that is copied
  // into it.
  if (attributeSize < sizeof head || attributeSize > KS_DCX_MAX_ATTRIBUTE_CHUNK_SIZE) return false;
  if (attributeSize - sizeof head > source->GetRemaining()) return false;
  auto* copy = static_cast<uint8_t*>(allocator_->Allocate(attributeSize));
  if (!copy) return false;
  std::memcpy(copy, &head, sizeof head);
  attributeChunk_ = reinterpret_cast<KSAttributeChunkHead*>(copy);
  if (!ReadFully(source, copy + sizeof head, attributeSize - static_cast<uint32_t>(sizeof head))) return false;

  DropUnusableDecoder(profile);
  const uint32_t padding = header.GetDataOffset() - header.GetAttributeChunkOffset() - attributeSize;
  if (!SkipFully(source, padding)) return false;
  return MakeDecoder(profile) && decoder_->Open(source, attributeChunk_);
}

KSSizeChunk* KSSimpleDecompressionUtility::AutoProfileDecStream::GetSizeChunk(KSSizeChunk* out) {
  if (!out) return out;
  if (decoder_) return decoder_->GetSizeChunk(out);
  *out = KSSizeChunk::Make(0, 0);
  return out;
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::IsSupportedProfile(const KSProfileChunk* chunk, uint8_t flag) {
  return decoder_ && decoder_->IsSupportedProfile(chunk, flag);
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::SetProfile(const KSProfileChunk* chunk) {
  return decoder_ && decoder_->SetProfile(chunk);
}

bool KSSimpleDecompressionUtility::AutoProfileDecStream::GetProfileChunk(KSProfileChunk* out) {
  return decoder_ && decoder_->GetProfileChunk(out);
}

} // namespace KSCM

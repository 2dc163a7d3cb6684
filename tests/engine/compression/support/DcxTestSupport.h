#pragma once
// Data, compression and container building for the compression tests: every
// container is made here by the engine's own compression streams and head
// writer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/dcx/KSDcxHeader.h"
#include "engine/runtime/stream/KSInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace dcxtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

inline Bytes Text(size_t n) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog while seven zebras quietly graze; ";
  Bytes out(n);
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    // Mostly repeated words, with a varying letter now and then so that the
    // encoder has matches of many lengths.
    state = state * 1103515245u + 12345u;
    out[i] = (state >> 24) % 23 == 0 ? static_cast<uint8_t>('a' + (state >> 16) % 26)
                                     : static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
  }
  return out;
}

inline Bytes Random(size_t n, uint32_t seed = 0x9E3779B9u) {
  Bytes out(n);
  uint64_t x = seed | 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

struct Compressed {
  Bytes data;
  Bytes attribute; // empty without a seek table
  KSCM::KSSizeChunk size;
  KSCM::KSProfileChunk profile;
};

// Compresses through a stream made from the attribute text, writing the
// plain bytes in pieces of the given size.
inline Compressed Compress(const Bytes& plain, const char* attributeText, size_t piece = SIZE_MAX) {
  Compressed result;
  KSCM::KSCompressionStream* stream = KSCM::CreateCompressionStreamByAttribute(attributeText, nullptr);
  if (!stream) return result;
  KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
  stream->Open(&output);
  for (size_t at = 0; at < plain.size();) {
    const size_t n = std::min(piece, plain.size() - at);
    stream->Write(plain.data() + at, n);
    at += n;
  }
  stream->Close();
  const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
  if (data) result.data.assign(data, data + output.Tell());
  stream->GetSizeChunk(&result.size);
  stream->GetProfileChunk(&result.profile);
  if (const KSCM::KSAttributeChunkHead* chunk = stream->GetAttributeChunk()) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chunk);
    result.attribute.assign(bytes, bytes + chunk->GetSize());
  }
  KSDeleteObject(stream);
  return result;
}

inline const KSCM::KSAttributeChunkHead* AttributeOf(const Compressed& c) {
  return c.attribute.empty() ? nullptr : reinterpret_cast<const KSCM::KSAttributeChunkHead*>(c.attribute.data());
}

inline Bytes MakeDcx(const Compressed& c) {
  const uint32_t head = KSCM::GetDcxHeadSize(&c.profile, AttributeOf(c));
  Bytes out(head + c.data.size());
  KSCM::WriteDcxHead(out.data(), out.size(), c.size, &c.profile, AttributeOf(c));
  if (!c.data.empty()) std::memcpy(out.data() + head, c.data.data(), c.data.size());
  return out;
}

// The raw profile layout: profile chunk, size chunk, padding to the
// alignment, the data padded to the alignment.
inline Bytes MakeRawProfile(const Compressed& c) {
  const uint32_t alignment = c.profile.GetAlignment();
  const uint64_t head = KSCM::AlignUp(c.profile.GetSize() + KSCM::KS_DCX_SIZE_CHUNK_SIZE, alignment);
  Bytes out(head + KSCM::AlignUp(c.data.size(), alignment));
  std::memcpy(out.data(), &c.profile, sizeof c.profile);
  std::memcpy(out.data() + c.profile.GetSize(), &c.size, sizeof c.size);
  if (!c.data.empty()) std::memcpy(out.data() + head, c.data.data(), c.data.size());
  return out;
}

inline Bytes Compose(const Bytes& plain, const char* attributeText) { return MakeDcx(Compress(plain, attributeText)); }

// Reads until the stream answers 0 or less, in reads of the given size.
inline Bytes ReadAll(KSIO::KSInputStream& stream, size_t piece = 65536, int32_t* last = nullptr) {
  Bytes out;
  Bytes buffer(piece);
  int32_t got;
  while ((got = stream.Read(buffer.data(), buffer.size())) > 0)
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  if (last) *last = got;
  return out;
}

} // namespace dcxtest

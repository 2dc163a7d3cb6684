#pragma once
// Test helpers for binary archives: saving a root into bytes through the
// project's saver, loading bytes into a root, and a byte builder for
// documents written by hand from the format's tables (little-endian unless
// told otherwise), so that reader and writer cannot share a mistake.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSEndianOutputStreamWriter.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/serialize/frame/KSSerializer.h"

namespace sztest {

using Bytes = std::vector<uint8_t>;

struct SaveResult {
  int32_t code;
  Bytes bytes;
};

inline SaveResult SaveDocument(KSSZ::KSSerializable& root, int32_t format,
                               int32_t byteOrder = KSIO::KS_BYTE_ORDER_HOST) {
  KSIO::KSMemoryOutputStream stream(KSGetRuntimeHeapAllocator(), 256);
  KSIO::KSEndianOutputStreamWriter writer(&stream, byteOrder);
  KSSZ::KSSerializer* serializer = KSSZ::KSCreateSaveSerializer(format, &writer, KSGetRuntimeHeapAllocator());
  const int32_t code = serializer->Serialize(&root);
  KSSZ::KSDestroySerializer(serializer);
  const auto* data = static_cast<const uint8_t*>(stream.GetData());
  return {code, data ? Bytes(data, data + stream.Tell()) : Bytes()};
}

struct LoadResult {
  int32_t code;
  std::u16string diagnostic;
};

// Loads through a host-order reader; `native` refuses the other byte order.
inline LoadResult LoadDocument(const Bytes& bytes, KSSZ::KSSerializable& root, int32_t format, bool native = false,
                               KSKR::KSAllocator* allocator = KSGetRuntimeHeapAllocator()) {
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSSZ::KSSerializer* serializer = native ? KSSZ::KSCreateLoadSerializerNative(format, &reader, allocator)
                                          : KSSZ::KSCreateLoadSerializer(format, &reader, allocator);
  const int32_t code = serializer->Serialize(&root);
  LoadResult result{code, serializer->GetLastDiagnostic()};
  KSSZ::KSDestroySerializer(serializer);
  return result;
}

class ByteBuilder {
public:
  explicit ByteBuilder(bool bigEndian = false) : big_(bigEndian) {}
  ByteBuilder& Raw(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  ByteBuilder& U8(uint8_t v) { return Put(v, 1); }
  ByteBuilder& U16(uint16_t v) { return Put(v, 2); }
  ByteBuilder& U32(uint32_t v) { return Put(v, 4); }
  ByteBuilder& U64(uint64_t v) { return Put(v, 8); }
  ByteBuilder& Units(std::u16string_view text) {
    for (char16_t c : text)
      U16(c);
    return *this;
  }
  // A version 1.0 name: its unit count, then the units.
  ByteBuilder& Name1(std::u16string_view text) { return U32(static_cast<uint32_t>(text.size())).Units(text); }
  // A header name: its byte length, then the bytes.
  ByteBuilder& HeaderName(std::string_view text) { return U32(static_cast<uint32_t>(text.size())).Raw(text); }
  const Bytes& Get() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

private:
  ByteBuilder& Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_.push_back(static_cast<uint8_t>(v >> (8 * (big_ ? n - 1 - i : i))));
    return *this;
  }
  bool big_;
  Bytes bytes_;
};

} // namespace sztest

#include "tests/engine/io/archive/support/Bnd4EntryEncoder.h"

#include <cstdlib>

#include "engine/compression/KSCompressionStream.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/kernel/KSMD5.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace bnd4test {

namespace {

// Collects what is written; unlike the memory stream it keeps its bytes when
// the writer above it closes it.
class CollectingStream final : public KSIO::KSOutputStream {
public:
  void SetStatus(int32_t) override {}
  int32_t GetStatus() override { return 0; }
  uint64_t Write(const void* data, uint64_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return size;
  }
  uint64_t GetWritableSize() override { return UINT32_MAX; }
  void Close() override {}
  void Flush() override {}
  bool IsOpen() override { return true; }
  uint32_t GetSectorSize() override { return 1; }
  uint32_t GetTransferAlignment() override { return 1; }
  bool WaitAsync(uint64_t*, uint64_t*) override { return false; }
  bool WriteAsync(const void*, uint64_t) override { return false; }

  Bytes bytes_;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "Bnd4EntryEncoder: %s\n", what);
  std::abort();
}

} // namespace

Bytes DeflateBytes(const Bytes& plain) {
  KSCM::KSCompressionStream* stream =
      KSCM::CreateCompressionStreamByAttribute("algorithm=deflate;level=1", KSGetRuntimeHeapAllocator());
  if (!stream) Fail("no deflate stream");
  CollectingStream out;
  if (!stream->Open(&out)) Fail("deflate open");
  if (!plain.empty() && stream->Write(plain.data(), plain.size()) != plain.size()) Fail("deflate write");
  stream->Close();
  KSDeleteObject(stream);
  return out.bytes_;
}

Bytes EncryptBytes(const Bytes& plain, const std::string& key) {
  static constexpr KSCR::KSKeyHeader keyHeader = KSCR::MakeKeyHeader(KSCR::KS_KEY_TYPE_SERIAL);
  static constexpr KSCR::KSCipherHeader header = KSCR::MakeCipherHeader(
      KSCR::KS_CIPHER_ALGORITHM_AES, KSCR::KS_FEEDBACK_MODE_CBC, KSCR::KS_PADDING_PKCS5, KSCR::KS_IV_GENERATOR_MWC);
  KSKR::KSAllocator* allocator = KSGetRuntimeHeapAllocator();
  KSCR::KSCipherKey* cipherKey =
      KSCR::GenerateKey(&keyHeader, key.data(), static_cast<uint32_t>(key.size()), allocator);
  if (!cipherKey) Fail("no key");
  KSCR::KSEncryptionStream* stream = KSCR::CreateEncryptionStream(&header, cipherKey, allocator);
  if (!stream) Fail("no encryption stream");
  CollectingStream out;
  if (!stream->Open(&out)) Fail("encryption open");
  if (!plain.empty() && stream->Write(plain.data(), plain.size()) != plain.size()) Fail("encryption write");
  stream->Close();
  KSDeleteObject(stream);
  KSDeleteObject(cipherKey);
  return out.bytes_;
}

Bytes WithDigest(const Bytes& stored) {
  Bytes out(KS_MD5_DIGEST_SIZE);
  KSComputeMD5(out.data(), stored.data(), static_cast<int32_t>(stored.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

Bnd4Entry EncodeEntry(std::u16string name, const Bytes& plain, uint8_t flags, const std::string& key) {
  Bnd4Entry entry;
  entry.name = std::move(name);
  entry.flags = static_cast<uint8_t>(flags | 0x40);
  Bytes stored = plain;
  if (flags & 0x80) {
    stored = DeflateBytes(stored);
    entry.uncompressedSize = plain.size();
  }
  if (flags & 0x20) stored = EncryptBytes(stored, key);
  if (flags & 0x10) stored = WithDigest(stored);
  entry.data = std::move(stored);
  return entry;
}

} // namespace bnd4test

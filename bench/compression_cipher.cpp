// AES-CBC over 1 MiB against the crypto library's own CBC (EVP) in the same
// binary: the whole-buffer encrypter and decrypter, and the decryption stream
// read in 64 KiB pieces from a memory stream; and the engine's ECB decrypter,
// which runs the same library pass as its CBC decrypter without the chaining,
// so the gap between the two is what the chaining costs. Argument: key bits. Both sides
// expand the key once outside the timed loop (the engine's context keeps its
// schedule; the EVP context only has its IV reset), and both decrypters read
// and write at the same offsets from the starts of their buffers.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/allocator/KSNew.h"

namespace {

constexpr size_t kSize = size_t{1} << 20;
constexpr KSCR::KSCipherHeader kCbc = KSCR::MakeCipherHeader(KSCR::KS_CIPHER_ALGORITHM_AES, KSCR::KS_FEEDBACK_MODE_CBC,
                                                             KSCR::KS_PADDING_PKCS5, KSCR::KS_IV_GENERATOR_MWC);

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i)
    out[i] = uint8_t(seed + i * 131 + (i >> 9));
  return out;
}

class Key : public KSCR::KSCipherKey {
public:
  explicit Key(int64_t bits) : bytes_(Pattern(size_t(bits / 8), 7)) {}
  const uint8_t* GetData() const override { return bytes_.data(); }
  uint64_t GetSize() const override { return bytes_.size(); }

private:
  std::vector<uint8_t> bytes_;
};

constexpr KSCR::KSCipherHeader kEcb = KSCR::MakeCipherHeader(KSCR::KS_CIPHER_ALGORITHM_AES, KSCR::KS_FEEDBACK_MODE_ECB,
                                                             KSCR::KS_PADDING_PKCS5, KSCR::KS_IV_GENERATOR_MWC);

const EVP_CIPHER* EvpCbc(int64_t bits) { return bits == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(); }

void EvpCbcEncrypt(benchmark::State& state) {
  const Key key(state.range(0));
  const std::vector<uint8_t> plain = Pattern(kSize, 1), iv = Pattern(16, 2);
  std::vector<uint8_t> out(kSize + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EvpCbc(state.range(0)), nullptr, key.GetData(), iv.data());
  EVP_CIPHER_CTX_set_padding(context, 0);
  for (auto _ : state) {
    int length = 0;
    EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv.data());
    EVP_EncryptUpdate(context, out.data(), &length, plain.data(), int(kSize));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

void EvpCbcDecrypt(benchmark::State& state) {
  const Key key(state.range(0));
  // The ciphertext sits 16 bytes into its buffer, behind where an IV would
  // be, exactly as the engine's decrypter reads it.
  const std::vector<uint8_t> sealed = Pattern(kSize + 16, 3), iv = Pattern(16, 2);
  std::vector<uint8_t> out(kSize);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(context, EvpCbc(state.range(0)), nullptr, key.GetData(), iv.data());
  EVP_CIPHER_CTX_set_padding(context, 0);
  for (auto _ : state) {
    int length = 0;
    EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, iv.data());
    EVP_DecryptUpdate(context, out.data(), &length, sealed.data() + 16, int(kSize));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

void CipherCbcEncrypt(benchmark::State& state) {
  const Key key(state.range(0));
  KSCR::KSEncrypter* encrypter = KSCR::CreateEncrypter(&kCbc, &key, nullptr);
  const std::vector<uint8_t> plain = Pattern(kSize, 1);
  std::vector<uint8_t> out(kSize + 16);
  for (auto _ : state) {
    if (encrypter->Encrypt(out.data(), out.size(), plain.data(), kSize) != KSCR::KS_CIPHER_OK)
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  KSDeleteObject(encrypter);
  state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

void Decrypt(benchmark::State& state, const KSCR::KSCipherHeader* header) {
  const Key key(state.range(0));
  KSCR::KSDecrypter* decrypter = KSCR::CreateDecrypter(header, &key, nullptr);
  const std::vector<uint8_t> sealed = Pattern(kSize + 16, 3);
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    if (decrypter->Decrypt(out.data(), kSize, sealed.data(), sealed.size()) != KSCR::KS_CIPHER_OK)
      state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  KSDeleteObject(decrypter);
  state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

void CipherCbcDecrypt(benchmark::State& state) { Decrypt(state, &kCbc); }

void CipherEcbDecrypt(benchmark::State& state) { Decrypt(state, &kEcb); }

void CipherCbcDecryptStream64K(benchmark::State& state) {
  const Key key(state.range(0));
  KSCR::KSDecryptionStream* stream = KSCR::CreateDecryptionStream(&kCbc, &key, nullptr);
  const std::vector<uint8_t> sealed = Pattern(kSize + 16, 3);
  std::vector<uint8_t> out(64 * 1024);
  KSIO::KSMemoryInputStream source;
  for (auto _ : state) {
    source.Open(sealed.data(), sealed.size());
    stream->Open(&source);
    uint64_t total = 0;
    for (int32_t got; (got = stream->Read(out.data(), out.size())) > 0;)
      total += uint64_t(got);
    stream->Close();
    if (total != kSize) state.SkipWithError("short stream");
    benchmark::DoNotOptimize(out.data());
  }
  KSDeleteObject(stream);
  state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

} // namespace

BENCHMARK(EvpCbcEncrypt)->Arg(128)->Arg(256);
BENCHMARK(CipherCbcEncrypt)->Arg(128)->Arg(256);
BENCHMARK(EvpCbcDecrypt)->Arg(128)->Arg(256);
BENCHMARK(CipherCbcDecrypt)->Arg(128)->Arg(256);
BENCHMARK(CipherEcbDecrypt)->Arg(128)->Arg(256);
BENCHMARK(CipherCbcDecryptStream64K)->Arg(128)->Arg(256);

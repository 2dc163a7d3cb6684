#include <gtest/gtest.h>

#include "engine/compression/cipher/AES/KSAESCipherSPI.h"
#include "engine/compression/cipher/KSCipherRegistry.h"
#include "engine/compression/cipher/KSSerialKeyGeneratorSPI.h"
#include "engine/compression/cipher/Null/KSNullCipherSPI.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/engine/compression/cipher/CipherTestSupport.h"

using namespace KSCR;
using namespace cipher_test;

namespace {

class CipherRegistryTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Whatever a test did, the built-in order comes back.
    auto& ciphers = KSCipherRegistry::GetInstance();
    ciphers.UnregisterCipher(KSAESCipherSPI::GetInstance());
    ciphers.UnregisterCipher(KSNullCipherSPI::GetInstance());
    ciphers.RegisterCipher(KSAESCipherSPI::GetInstance());
    ciphers.RegisterCipher(KSNullCipherSPI::GetInstance());
    ciphers.RegisterKeyGenerator(KSSerialKeyGeneratorSPI::GetInstance());
    EXPECT_EQ(allocator.liveBlocks, 0u);
  }

  TestAllocator allocator;
  FixedKey key{Bytes(16, 0x21)};
};

TEST_F(CipherRegistryTest, BuiltInServicesInOrder) {
  const auto& registry = KSCipherRegistry::GetInstance();
  ASSERT_EQ(registry.GetCiphers().size(), 2u);
  EXPECT_EQ(registry.GetCiphers()[0], KSAESCipherSPI::GetInstance());
  EXPECT_EQ(registry.GetCiphers()[1], KSNullCipherSPI::GetInstance());
  ASSERT_EQ(registry.GetKeyGenerators().size(), 1u);
  EXPECT_EQ(registry.GetKeyGenerators()[0], KSSerialKeyGeneratorSPI::GetInstance());
}

TEST_F(CipherRegistryTest, TextsGoToTheServiceThatNamesThem) {
  KSDecrypter* null = CreateDecrypter("Null", &key, &allocator);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(Narrow(null->GetModeName()), "NULL");
  KSDecrypter* aes = CreateDecrypter("AES/ECB/Null/Null", &key, &allocator);
  ASSERT_NE(aes, nullptr);
  EXPECT_EQ(Narrow(aes->GetModeName()), "ECB");
  KSDecryptionStream* wide = CreateDecryptionStream(u"AES/CBC/Null/Null", &key, &allocator);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(Narrow(wide->GetModeName()), "CBC");
  EXPECT_EQ(CreateDecrypter("DES", &key, &allocator), nullptr);
  EXPECT_EQ(CreateDecrypter(static_cast<const char16_t*>(nullptr), &key, &allocator), nullptr);
  EXPECT_EQ(CreateEncrypter("AES", &key, nullptr), nullptr) << "text creation takes the allocator as given";
  EXPECT_EQ(CreateEncrypter("AES", static_cast<const KSCipherKey*>(nullptr), &allocator), nullptr);
  DestroyOn(null, allocator);
  DestroyOn(aes, allocator);
  DestroyOn(wide, allocator);
}

TEST_F(CipherRegistryTest, EveryFrontFunctionReachesItsSlot) {
  const KSCipherHeader aes = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_OFB, 1, 0);
  const KSCipherHeader null = MakeCipherHeader(KS_CIPHER_ALGORITHM_NULL, 0, 0, 0);
  for (const KSCipherHeader* header : {&aes, &null}) {
    KSEncryptionStream* encryption = CreateEncryptionStream(header, &key, &allocator);
    KSEncrypter* encrypter = CreateEncrypter(header, &key, &allocator);
    KSDecryptionStream* decryption = CreateDecryptionStream(header, &key, &allocator);
    KSSeekableDecryptionStream* seekable = CreateSeekableDecryptionStream(header, &key, &allocator);
    KSDecrypter* decrypter = CreateDecrypter(header, &key, &allocator);
    ASSERT_TRUE(encryption && encrypter && decryption && seekable && decrypter);
    const std::string expected = header == &aes ? "OFB" : "NULL";
    EXPECT_EQ(Narrow(encryption->GetModeName()), expected);
    EXPECT_EQ(Narrow(encrypter->GetModeName()), expected);
    EXPECT_EQ(Narrow(decryption->GetModeName()), expected);
    EXPECT_EQ(Narrow(decrypter->GetModeName()), expected);
    DestroyOn(encryption, allocator);
    DestroyOn(encrypter, allocator);
    DestroyOn(decryption, allocator);
    DestroyOn(seekable, allocator);
    DestroyOn(decrypter, allocator);
  }
  for (auto* text : {"AES/OFB", "NullCipher"}) {
    KSEncryptionStream* encryption = CreateEncryptionStream(text, &key, &allocator);
    KSEncrypter* encrypter = CreateEncrypter(text, &key, &allocator);
    KSSeekableDecryptionStream* seekable = CreateSeekableDecryptionStream(text, &key, &allocator);
    KSSeekableDecryptionStream* wide = CreateSeekableDecryptionStream(u"AES/OFB", &key, &allocator);
    ASSERT_TRUE(encryption && encrypter && seekable && wide);
    DestroyOn(encryption, allocator);
    DestroyOn(encrypter, allocator);
    DestroyOn(seekable, allocator);
    DestroyOn(wide, allocator);
  }
}

TEST_F(CipherRegistryTest, HeadersNoServiceAcceptsGiveNothing) {
  const KSCipherHeader mode7 = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 7, 1, 1);
  EXPECT_EQ(CreateDecrypter(&mode7, &key, &allocator), nullptr);
  KSCipherHeader badMagic = MakeCipherHeader(KS_CIPHER_ALGORITHM_NULL, 0, 0, 0);
  badMagic.magic[0] = 'c';
  EXPECT_EQ(CreateDecrypter(&badMagic, &key, &allocator), nullptr);
  EXPECT_EQ(CreateDecrypter(static_cast<const KSCipherHeader*>(nullptr), &key, &allocator), nullptr);
  EXPECT_EQ(allocator.allocations, 0u);
}

TEST_F(CipherRegistryTest, HeaderCreationWithoutAllocatorUsesTheRuntimeHeap) {
  const KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, KS_FEEDBACK_MODE_CBC, 1, 1);
  KSDecrypter* decrypter = CreateDecrypter(&header, &key, nullptr);
  ASSERT_NE(decrypter, nullptr);
  KSDeleteObject(decrypter);
}

TEST_F(CipherRegistryTest, KeysByHeaderAndByName) {
  Bytes bytes = Sequence(16, 1);
  const KSKeyHeader serial = MakeKeyHeader(KS_KEY_TYPE_SERIAL);
  KSCipherKey* byName = GenerateKeyByName("Serial", bytes.data(), 16, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->GetSize(), 16u);
  bytes[0] ^= 0xFF;
  EXPECT_EQ(byName->GetData()[0], 1) << "the key holds a private copy";
  KSDeleteObject(byName);

  KSCipherKey* wide = GenerateKeyByName(u"Serial", bytes.data(), 16, &allocator);
  ASSERT_NE(wide, nullptr);
  DestroyOn(wide, allocator);
  KSCipherKey* byHeader = GenerateKey(&serial, bytes.data(), 16, &allocator);
  ASSERT_NE(byHeader, nullptr);
  DestroyOn(byHeader, allocator);

  for (const char* name : {"serial", "Serial2", "Seria", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GenerateKeyByName(name, bytes.data(), 16, &allocator), nullptr);
  }
  EXPECT_EQ(GenerateKey(&serial, bytes.data(), 0, &allocator), nullptr);
  EXPECT_EQ(GenerateKey(&serial, nullptr, 16, &allocator), nullptr);
  EXPECT_EQ(GenerateKey(nullptr, bytes.data(), 16, &allocator), nullptr);

  allocator.budget = sizeof(void*) * 8; // the key object fits, its bytes do not
  EXPECT_EQ(GenerateKey(&serial, bytes.data(), 16 * 1024, &allocator), nullptr);
}

TEST_F(CipherRegistryTest, KeysAreWipedBeforeTheirMemoryGoesBack) {
  struct Watcher : TestAllocator {
    Bytes lastFreed;
    void Free(void* block) override {
      if (block && lastFreed.empty()) lastFreed.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + 16);
      TestAllocator::Free(block);
    }
  } watcher;
  const Bytes secret(16, 0x5C);
  KSCipherKey* key16 = GenerateKeyByName("Serial", secret.data(), 16, &watcher);
  ASSERT_NE(key16, nullptr);
  DestroyOn(key16, watcher);
  EXPECT_EQ(watcher.lastFreed, Bytes(16, 0));
  EXPECT_EQ(watcher.liveBlocks, 0u);
}

TEST_F(CipherRegistryTest, RegistrationKeepsOrderAndRefusesDuplicates) {
  KSCipherSPI* aes = KSAESCipherSPI::GetInstance();
  EXPECT_FALSE(RegisterCipher(aes));
  EXPECT_TRUE(UnregisterCipher(aes));
  EXPECT_FALSE(UnregisterCipher(aes));
  EXPECT_EQ(CreateDecrypter("AES", &key, &allocator), nullptr);
  EXPECT_TRUE(RegisterCipher(aes));
  const auto& ciphers = KSCipherRegistry::GetInstance().GetCiphers();
  ASSERT_EQ(ciphers.size(), 2u);
  EXPECT_EQ(ciphers[1], aes) << "appended after the null cipher";
  KSDecrypter* decrypter = CreateDecrypter("AES", &key, &allocator);
  ASSERT_NE(decrypter, nullptr);
  DestroyOn(decrypter, allocator);

  KSKeyGeneratorSPI* serial = KSSerialKeyGeneratorSPI::GetInstance();
  EXPECT_FALSE(RegisterKeyGenerator(serial));
  EXPECT_TRUE(UnregisterKeyGenerator(serial));
  EXPECT_EQ(GenerateKeyByName("Serial", Bytes(16).data(), 16, &allocator), nullptr);
  EXPECT_TRUE(RegisterKeyGenerator(serial));
}

// A service that claims every text: creation by text must stop at it even
// when its answer is null.
class GreedyService : public KSCipherSPI {
public:
  KSEncryptionStream* CreateEncryptionStream(const KSCipherHeader*, const KSCipherKey*, KSKR::KSAllocator*) override {
    return nullptr;
  }
  KSEncrypter* CreateEncrypter(const KSCipherHeader*, const KSCipherKey*, KSKR::KSAllocator*) override {
    return nullptr;
  }
  KSDecryptionStream* CreateDecryptionStream(const KSCipherHeader*, const KSCipherKey*, KSKR::KSAllocator*) override {
    return nullptr;
  }
  KSSeekableDecryptionStream* CreateSeekableDecryptionStream(const KSCipherHeader*, const KSCipherKey*,
                                                             KSKR::KSAllocator*) override {
    return nullptr;
  }
  KSDecrypter* CreateDecrypter(const KSCipherHeader*, const KSCipherKey*, KSKR::KSAllocator*) override {
    ++asked;
    return nullptr;
  }
  KSCipherHeader* CreateHeader(const char*, KSKR::KSAllocator* allocator) override {
    return NewCipherHeader(MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 1, 1, 1), allocator);
  }
  int asked = 0;
};

TEST_F(CipherRegistryTest, FirstServiceToBuildAHeaderAnswersForTheText) {
  GreedyService greedy;
  UnregisterCipher(KSAESCipherSPI::GetInstance());
  UnregisterCipher(KSNullCipherSPI::GetInstance());
  ASSERT_TRUE(RegisterCipher(&greedy));
  ASSERT_TRUE(RegisterCipher(KSAESCipherSPI::GetInstance()));
  EXPECT_EQ(CreateDecrypter("AES", &key, &allocator), nullptr);
  EXPECT_EQ(greedy.asked, 1);
  EXPECT_EQ(allocator.liveBlocks, 0u) << "the header went back";
  // By header, the next service is tried.
  const KSCipherHeader header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, 1, 1, 1);
  KSDecrypter* decrypter = CreateDecrypter(&header, &key, &allocator);
  EXPECT_NE(decrypter, nullptr);
  EXPECT_EQ(greedy.asked, 2);
  DestroyOn(decrypter, allocator);
  UnregisterCipher(&greedy);
}

} // namespace

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resource/request/KSResourceFileRequest.h"

namespace {

using KSRS::KSResourceFileRequest;

std::u16string Text(const KSTX::KSWString& text) { return std::u16string(text.data(), text.size()); }

TEST(KSResourceRequestTest, AFreshRequestHasTheDefaultsAndIsNotValid) {
  KSResourceFileRequest request;
  EXPECT_FALSE(request.IsValid());
  EXPECT_EQ(request.GetBeginOffset(), 0u);
  EXPECT_EQ(request.GetEndOffset(), 0u);
  EXPECT_EQ(request.GetDataSize(), 0u);
  EXPECT_EQ(request.GetRequestWord(), -1);
  EXPECT_EQ(request.GetOwner(), nullptr);
  EXPECT_EQ(request.GetAlignment(), 0u);
  EXPECT_EQ(request.GetEffectiveAlignment(), 128u);
  EXPECT_EQ(request.GetTypeByte(), 0xFF);
  EXPECT_EQ(request.GetCipherFlag(), 0);
  EXPECT_EQ(request.GetKey().path, nullptr);
  EXPECT_EQ(request.GetKey().info, nullptr);
  EXPECT_EQ(request.GetOpenCallback(), nullptr);
  EXPECT_TRUE(KSResourceFileRequest(u"data:/a.bin", nullptr).IsValid());
}

TEST(KSResourceRequestTest, ANarrowPathIsReadAsCodePage932) {
  int owner = 0;
  // "data:/" then katakana TE (0x83 0x65) then ".bin".
  KSResourceFileRequest request("data:/\x83\x65.bin", &owner);
  EXPECT_EQ(Text(request.GetPath()), u"data:/\u30C6.bin");
  EXPECT_EQ(request.GetOwner(), &owner);
  EXPECT_TRUE(request.IsValid());
}

TEST(KSResourceRequestTest, TypeByte255CarriesNoOption) {
  struct Case {
    uint8_t typeByte;
    bool dcx, noCache, notOwned, noPatch, bypass;
  };
  const Case cases[] = {
      {0xFF, false, false, false, false, false}, {0x83, true, false, false, true, true},
      {0x03, false, false, false, true, true},   {0x7F, false, true, true, true, true},
      {0x00, false, false, false, false, false}, {0x8C, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    KSResourceFileRequest request(u"a:/b", nullptr);
    request.SetTypeByte(c.typeByte);
    EXPECT_EQ(request.HasTypeOption(KSRS::KS_RESOURCE_TYPE_DCX), c.dcx) << int(c.typeByte);
    EXPECT_EQ(request.HasTypeOption(KSRS::KS_RESOURCE_TYPE_NO_CACHE), c.noCache) << int(c.typeByte);
    EXPECT_EQ(request.HasTypeOption(KSRS::KS_RESOURCE_TYPE_NOT_OWNED), c.notOwned) << int(c.typeByte);
    EXPECT_EQ(request.HasTypeOption(KSRS::KS_RESOURCE_TYPE_NO_PATCH), c.noPatch) << int(c.typeByte);
    EXPECT_EQ(request.HasTypeOption(KSRS::KS_RESOURCE_TYPE_CACHE_BYPASS), c.bypass) << int(c.typeByte);
  }
}

TEST(KSResourceRequestTest, CipherParametersWithoutAKeyAreAbsent) {
  KSResourceFileRequest request(u"a:/b", nullptr);
  const char16_t* transformation = u"untouched";
  const char16_t* keyType = u"untouched";
  const uint8_t sentinel = 7;
  const uint8_t* keyBytes = &sentinel;
  int32_t keyLength = 99;
  EXPECT_FALSE(request.GetCipherParameters(&transformation, &keyType, &keyBytes, &keyLength));
  EXPECT_EQ(std::u16string(transformation), u"untouched");
  EXPECT_EQ(keyBytes, &sentinel);
  EXPECT_EQ(keyLength, 99);

  // A key of length 0 clears parameters set before.
  const uint8_t key[4] = {1, 2, 3, 4};
  request.SetCipherParameters(u"AES/CBC/Null/Null", u"serial", key, 4);
  ASSERT_TRUE(request.GetCipherParameters(nullptr, nullptr, nullptr, nullptr));
  request.SetCipherParameters(u"AES/CBC/Null/Null", u"serial", key, 0);
  EXPECT_FALSE(request.GetCipherParameters(&transformation, &keyType, &keyBytes, &keyLength));
}

TEST(KSResourceRequestTest, CopiesAreDeepAndOutliveTheirSource) {
  const uint8_t key[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                           0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
  int owner = 0;
  auto source = std::make_unique<KSResourceFileRequest>(u"data:/file.bin.dcx", &owner);
  source->SetBeginOffset(4096);
  source->SetEndOffset(8192);
  source->SetDataSize(100);
  source->SetRequestWord(12);
  source->SetAlignment(64);
  source->SetTypeByte(0x83);
  source->SetCipherFlag(KSRS::KS_RESOURCE_CIPHER_ENABLED);
  source->SetCipherParameters(u"AES/CBC/PKCS5/MWC", u"serial", key, 16);
  KSRS::KSResourceKey assigned{u"manager copy", 4096, 8192, nullptr};
  source->SetKey(assigned);

  KSResourceFileRequest copied(*source);
  KSResourceFileRequest assignedTo(u"other:/x", nullptr);
  assignedTo = *source;
  const uint8_t* sourceBytes = nullptr;
  ASSERT_TRUE(source->GetCipherParameters(nullptr, nullptr, &sourceBytes, nullptr));
  source.reset();

  for (const KSResourceFileRequest* request : {&copied, &assignedTo}) {
    EXPECT_EQ(Text(request->GetPath()), u"data:/file.bin.dcx");
    EXPECT_EQ(request->GetBeginOffset(), 4096u);
    EXPECT_EQ(request->GetEndOffset(), 8192u);
    EXPECT_EQ(request->GetDataSize(), 100u);
    EXPECT_EQ(request->GetRequestWord(), 12);
    EXPECT_EQ(request->GetOwner(), &owner);
    EXPECT_EQ(request->GetAlignment(), 64u);
    EXPECT_EQ(request->GetTypeByte(), 0x83);
    EXPECT_EQ(request->GetCipherFlag(), KSRS::KS_RESOURCE_CIPHER_ENABLED);
    EXPECT_EQ(request->GetKey().path, assigned.path);
    EXPECT_EQ(request->GetKey().beginOffset, 4096u);
    const char16_t* transformation = nullptr;
    const char16_t* keyType = nullptr;
    const uint8_t* keyBytes = nullptr;
    int32_t keyLength = 0;
    ASSERT_TRUE(request->GetCipherParameters(&transformation, &keyType, &keyBytes, &keyLength));
    EXPECT_EQ(std::u16string(transformation), u"AES/CBC/PKCS5/MWC");
    EXPECT_EQ(std::u16string(keyType), u"serial");
    ASSERT_EQ(keyLength, 16);
    EXPECT_NE(keyBytes, sourceBytes);
    EXPECT_EQ(std::vector<uint8_t>(keyBytes, keyBytes + 16), std::vector<uint8_t>(key, key + 16));
  }
}

} // namespace

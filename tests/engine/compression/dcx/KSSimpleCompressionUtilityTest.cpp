#include "engine/compression/dcx/KSSimpleCompressionUtility.h"

#include <gtest/gtest.h>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/dcx/KSSimpleDecompressionUtility.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "tests/engine/compression/edge/AlignedBlockTestSupport.h"
#include "tests/engine/compression/support/ScriptedSource.h"

namespace {

using blocktest::Bytes;
using blocktest::WriteContainer;
using dcxtest::ScriptedSource;
using KSCM::KSSimpleCompressionUtility;
using KSCM::LoadBE32;

struct ProfileCase {
  const char* name;
  std::string attribute;
  uint32_t blockSize; // 0: no blocks
  uint32_t alignment;
};

std::vector<ProfileCase> Profiles() {
  return {{"DFLT", "algorithm=deflate;level=6", 0, 1},
          {"DFLT table", "algorithm=deflate;level=6;createSeekTable=true;blocksize=65536", 65536, 1},
          {"EDGE", blocktest::Attribute(blocktest::kEdge), 65536, 16},
          {"PS4D", blocktest::Attribute(blocktest::kPs4), 65536, 16}};
}

// Decodes a container through the profile-detecting stream, as every reader
// of containers does.
Bytes Decode(const Bytes& container, int32_t* result = nullptr) {
  KSCM::KSSimpleDecompressionUtility utility;
  utility.SetAllocator(nullptr);
  Bytes out(container.size() * 4 + 300000);
  if (!utility.OpenMemoryToBuffer(container.data(), static_cast<uint32_t>(container.size()), out.data(),
                                  static_cast<uint32_t>(out.size()), nullptr)) {
    if (result) *result = -1;
    return {};
  }
  int32_t r;
  while ((r = utility.DecodeStep(0)) == 0) {
  }
  if (result) *result = r;
  out.resize(utility.GetDecodedSize());
  return out;
}

TEST(KSSimpleCompressionUtilityTest, EveryProfileRoundTripsAtBlockBoundaries) {
  for (const ProfileCase& p : Profiles()) {
    const uint32_t b = p.blockSize ? p.blockSize : 65536;
    for (const uint32_t n : {1u, b - 1, b, b + 1, 2 * b, 3 * b + 10}) {
      const Bytes plain = blocktest::Mixed(n, b);
      const Bytes container = WriteContainer(plain, p.attribute);
      ASSERT_FALSE(container.empty()) << p.name << " " << n;
      // The data starts where the header says, behind an attribute chunk
      // that fills exactly the room before it.
      const uint32_t attributeOffset = LoadBE32(container.data() + 16);
      const uint32_t dataOffset = LoadBE32(container.data() + 20);
      const uint32_t attributeSize = LoadBE32(container.data() + attributeOffset + 4);
      EXPECT_EQ(dataOffset, KSCM::AlignUp(attributeOffset + attributeSize, p.alignment)) << p.name << " " << n;
      EXPECT_EQ(container.size(), dataOffset + LoadBE32(container.data() + 32)) << p.name << " " << n;
      EXPECT_EQ(LoadBE32(container.data() + 28), n);
      int32_t result = 0;
      EXPECT_TRUE(Decode(container, &result) == plain) << p.name << " " << n;
      EXPECT_EQ(result, 1) << p.name << " " << n;
    }
  }
}

TEST(KSSimpleCompressionUtilityTest, StreamSourceAndStreamDestinationWriteTheSameContainer) {
  const Bytes plain = blocktest::Mixed(150000, 65536);
  for (const ProfileCase& p : Profiles()) {
    const Bytes expected = WriteContainer(plain, p.attribute);
    KSSimpleCompressionUtility writer;
    ASSERT_TRUE(writer.SetAttribute(p.attribute.c_str(), nullptr));
    KSIO::KSMemoryInputStream source(plain.data(), plain.size());
    // The container starts behind bytes already in the destination.
    Bytes destination(expected.size() + 7, 0xEE);
    KSIO::KSMemoryOutputStream output(destination.data(), destination.size());
    output.Seek(7, KSIO::KS_SEEK_BEGIN);
    ASSERT_TRUE(writer.OpenStreamToStream(&source, &output, 1000));
    int32_t result;
    int steps = 0;
    while ((result = writer.EncodeStep(1)) == 0)
      ++steps;
    ASSERT_EQ(result, 1) << p.name;
    EXPECT_GT(steps, 100);
    EXPECT_EQ(writer.GetContainerSize(), expected.size());
    EXPECT_EQ(writer.GetUncompressedSize(), plain.size());
    EXPECT_TRUE(Bytes(destination.begin() + 7, destination.end()) == expected) << p.name;
    EXPECT_EQ(destination[6], 0xEE);
  }
}

// The pipeline's post-processor feeds a decoder the file as it arrives. The
// data may pause at any byte: inside the head's reads, inside a block, inside
// the padding between blocks.
TEST(KSSimpleCompressionUtilityTest, ReadersFedPieceByPieceDecodeEveryProfile) {
  const Bytes plain = blocktest::Mixed(3 * 1024 + 10, 1024);
  const std::vector<std::string> attributes = {"algorithm=deflate;level=6",
                                               blocktest::Configured(blocktest::kEdge, 1024, 16),
                                               blocktest::Configured(blocktest::kPs4, 1024, 32)};
  for (const std::string& attribute : attributes) {
    const Bytes container = WriteContainer(plain, attribute);
    ASSERT_FALSE(container.empty()) << attribute;
    const size_t head = LoadBE32(container.data() + 20);
    for (size_t pause = head; pause <= container.size(); ++pause) {
      ScriptedSource source(container);
      source.available = pause;
      // Reads of a few bytes split the head's reads at every offset too.
      source.maxRead = 1 + pause % 7;
      KSCM::KSSimpleDecompressionUtility utility;
      utility.SetAllocator(nullptr);
      Bytes out(plain.size());
      ASSERT_TRUE(utility.OpenStreamToBuffer(&source, out.data(), static_cast<uint32_t>(out.size()), nullptr))
          << attribute << " " << pause;
      int32_t result = utility.DecodeStep(0);
      if (pause < container.size()) {
        // Nothing is finished while data is missing, unless only the
        // padding behind the last block is.
        EXPECT_TRUE(result == 0 || (result == 1 && utility.GetDecodedSize() == plain.size()))
            << attribute << " " << pause;
      }
      source.available = SIZE_MAX;
      while (result == 0)
        result = utility.DecodeStep(0);
      EXPECT_EQ(result, 1) << attribute << " " << pause;
      ASSERT_TRUE(out == plain) << attribute << " " << pause;
      EXPECT_EQ(source.seeks, 0);
    }
  }
}

TEST(KSSimpleCompressionUtilityTest, DamagedBlockFailsTheDecode) {
  const Bytes plain = blocktest::Mixed(3 * 65536 + 10, 65536);
  for (const ProfileCase& p : Profiles()) {
    Bytes container = WriteContainer(plain, p.attribute);
    const uint32_t dataOffset = LoadBE32(container.data() + 20);
    // The third block's bytes, behind the stored second one.
    const size_t at = p.blockSize ? dataOffset + LoadBE32(container.data() + LoadBE32(container.data() + 16) + 8 +
                                                          (p.alignment > 1 ? 36 : 32) + 2 * 16 + 4)
                                  : container.size() - 40;
    for (size_t i = 0; i < 8; ++i)
      container[at + 2 + i] ^= 0xA5;
    int32_t result = 0;
    const Bytes out = Decode(container, &result);
    EXPECT_EQ(result, KSCM::KS_CM_RESULT_FAILURE) << p.name;
  }
}

TEST(KSSimpleCompressionUtilityTest, HeadOfAOneByteDeflateContainer) {
  KSSimpleCompressionUtility writer;
  ASSERT_TRUE(writer.SetAttribute("algorithm=deflate;level=8", nullptr));
  EXPECT_FALSE(writer.SetAttribute("algorithm=deflate_edge;level=8", nullptr));
  const uint8_t one = 'x';
  Bytes out(200, 0xEE);
  ASSERT_TRUE(writer.OpenBufferToBuffer(&one, 1, out.data(), static_cast<uint32_t>(out.size())));
  EXPECT_EQ(writer.EncodeStep(1), 0) << "the first step hands the whole block to the compressor";
  EXPECT_EQ(writer.EncodeStep(1), 1);
  EXPECT_EQ(writer.EncodeStep(1), 1) << "not open";
  const uint8_t header[24] = {'D', 'C', 'X', 0, 0, 1, 0x10, 0, 0, 0, 0, 24, 0, 0, 0, 36, 0, 0, 0, 68, 0, 0, 0, 76};
  EXPECT_EQ(std::memcmp(out.data(), header, 24), 0);
  EXPECT_EQ(LoadBE32(out.data() + 28), 1u);
  EXPECT_EQ(writer.GetContainerSize(), 76u + LoadBE32(out.data() + 32));
  EXPECT_EQ(writer.GetUncompressedSize(), 1u);
  EXPECT_TRUE(Decode(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(writer.GetContainerSize()))) ==
              Bytes{'x'});
}

TEST(KSSimpleCompressionUtilityTest, RefusedOpens) {
  KSSimpleCompressionUtility writer;
  const uint8_t data[4] = {1, 2, 3, 4};
  uint8_t out[256];
  EXPECT_FALSE(writer.OpenBufferToBuffer(data, 4, out, sizeof out)) << "no compressor";
  ASSERT_TRUE(writer.SetAttribute(blocktest::Attribute(blocktest::kEdge).c_str(), nullptr));
  EXPECT_FALSE(writer.OpenBufferToBuffer(data, 0, out, sizeof out));
  EXPECT_FALSE(writer.OpenBufferToBuffer(nullptr, 4, out, sizeof out));
  EXPECT_FALSE(writer.OpenBufferToBuffer(data, 4, out, 0));
  KSIO::KSMemoryInputStream empty(data, 4);
  empty.Seek(4, KSIO::KS_SEEK_BEGIN);
  EXPECT_FALSE(writer.OpenStreamToBuffer(&empty, out, sizeof out, 0)) << "a source at its end";
  EXPECT_FALSE(writer.OpenBufferToBuffer(data, 4, out, 40)) << "no room for the head";
  ASSERT_TRUE(writer.OpenBufferToBuffer(data, 4, out, sizeof out));
  EXPECT_FALSE(writer.OpenBufferToBuffer(data, 4, out, sizeof out)) << "already open";
  writer.Reset();
  writer.Reset();
  EXPECT_FALSE(writer.IsOpen());
}

TEST(KSSimpleCompressionUtilityTest, FullDestinationFails) {
  const Bytes plain = blocktest::Mixed(3 * 65536, 65536);
  for (const ProfileCase& p : Profiles()) {
    const Bytes expected = WriteContainer(plain, p.attribute);
    // Too small for the data, and too small only for the last bytes.
    for (const size_t size : {expected.size() / 2, expected.size() - 1}) {
      KSSimpleCompressionUtility writer;
      ASSERT_TRUE(writer.SetAttribute(p.attribute.c_str(), nullptr));
      Bytes out(size);
      ASSERT_TRUE(writer.OpenBufferToBuffer(plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                                            static_cast<uint32_t>(out.size())));
      int32_t result;
      while ((result = writer.EncodeStep(0)) == 0) {
      }
      EXPECT_EQ(result, KSCM::KS_CM_RESULT_FAILURE) << p.name << " " << size;
      EXPECT_EQ(writer.GetContainerSize(), 0u);
    }
  }
}

// A source whose size says more than it delivers: the blocks written then
// need a smaller table than the head was reserved for.
class ShortSource : public ScriptedSource {
public:
  ShortSource(Bytes data, uint64_t claimed) : ScriptedSource(std::move(data)), claimed_(claimed) {}
  bool Seek(int64_t offset, int32_t origin) override {
    if (origin == KSIO::KS_SEEK_END) {
      atEnd_ = true;
      return true;
    }
    atEnd_ = false;
    return ScriptedSource::Seek(offset, origin);
  }
  uint64_t Tell() override { return atEnd_ ? claimed_ : ScriptedSource::Tell(); }

private:
  uint64_t claimed_;
  bool atEnd_ = false;
};

TEST(KSSimpleCompressionUtilityTest, HeadThatDoesNotMatchItsRoomFails) {
  const Bytes plain = blocktest::Mixed(65536 + 100, 65536);
  for (const ProfileCase& p : Profiles()) {
    ShortSource source(plain, 4 * 65536);
    KSSimpleCompressionUtility writer;
    ASSERT_TRUE(writer.SetAttribute(p.attribute.c_str(), nullptr));
    KSIO::KSMemoryOutputStream output(nullptr, 4096, true);
    ASSERT_TRUE(writer.OpenStreamToStream(&source, &output, 0));
    int32_t result;
    while ((result = writer.EncodeStep(0)) == 0) {
    }
    if (p.blockSize == 0) {
      // Without a table the head does not depend on the size: the container
      // holds what the source gave.
      EXPECT_EQ(result, 1);
      const uint8_t* data = static_cast<const uint8_t*>(output.GetData());
      EXPECT_TRUE(Decode(Bytes(data, data + writer.GetContainerSize())) == plain);
    } else {
      EXPECT_EQ(result, KSCM::KS_CM_RESULT_FAILURE) << p.name;
    }
  }
}

} // namespace

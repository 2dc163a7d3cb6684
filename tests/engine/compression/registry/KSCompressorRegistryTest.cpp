#include <gtest/gtest.h>

#include <cstring>

#include "engine/compression/KSCompressionStatus.h"
#include "engine/compression/KSCompressorRegistry.h"
#include "engine/compression/deflate/ZlibDecompressionStream.h"
#include "engine/compression/deflate/ZlibSPI.h"
#include "engine/compression/edge/EdgeSPI.h"
#include "engine/compression/ps4zlib/Ps4ZlibSPI.h"
#include "engine/kernel/allocator/KSNew.h"
#include "tests/engine/compression/support/DcxTestSupport.h"
#include "tests/support/TestAllocator.h"

namespace {

using namespace dcxtest;
using KSCM::KSProfileChunk;

TEST(KSCompressorRegistryTest, TheBackEndsAreListedOnceInTheirOrder) {
  KSCM::KSCompressorRegistry* registry = KSCM::KSCompressorRegistry::GetInstance();
  ASSERT_EQ(registry->GetCount(), 3u);
  EXPECT_EQ(registry->GetAt(0), KSCM::Zlib::GetZlibSPI());
  EXPECT_EQ(registry->GetAt(1), KSCM::Edge::GetEdgeSPI());
  EXPECT_EQ(registry->GetAt(2), KSCM::Ps4Zlib::GetPs4ZlibSPI());
  EXPECT_FALSE(registry->Register(KSCM::Zlib::GetZlibSPI()));
  EXPECT_FALSE(KSCM::RegisterCompressorSPI(KSCM::Edge::GetEdgeSPI()));
  EXPECT_EQ(registry->GetCount(), 3u);
}

TEST(KSCompressorRegistryTest, AnAddedBackEndIsAskedAfterTheOthersUntilTheRegistryIsRemade) {
  // Answers every text with a chunk of its own tag, and makes nothing.
  class Catchall : public KSCM::KSCompressorSPI {
  public:
    int asked = 0;
    KSCM::KSCompressionStream* CreateCompressionStream(const KSProfileChunk*, KSKR::KSAllocator*) override {
      ++asked;
      return nullptr;
    }
    KSCM::KSCompressor* CreateCompressor(const KSProfileChunk*, KSKR::KSAllocator*) override { return nullptr; }
    KSCM::KSDecompressionStream* CreateDecompressionStream(const KSProfileChunk*, KSKR::KSAllocator*) override {
      ++asked;
      return nullptr;
    }
    KSCM::KSSeekableDecompressionStream* CreateSeekableDecompressionStream(const KSProfileChunk*,
                                                                           KSKR::KSAllocator*) override {
      return nullptr;
    }
    KSCM::KSDecompressor* CreateDecompressor(const KSProfileChunk*, KSKR::KSAllocator*) override { return nullptr; }
    bool ParseAttribute(const char*, KSProfileChunk* out) override {
      *out = KSProfileChunk::Make({'T', 'E', 'S', 'T'}, 1, 0, 0, 1);
      return true;
    }
  } catchall;
  ASSERT_TRUE(KSCM::RegisterCompressorSPI(&catchall));
  const KSProfileChunk unknown = KSProfileChunk::Make({'T', 'E', 'S', 'T'}, 1, 0, 0, 1);
  EXPECT_EQ(KSCM::CreateDecompressionStreamByProfile(&unknown, nullptr), nullptr);
  EXPECT_EQ(catchall.asked, 1);
  EXPECT_EQ(KSCM::CreateCompressionStreamByAttribute("algorithm=lz4;level=9", nullptr), nullptr);
  EXPECT_EQ(catchall.asked, 2);
  // A text a listed back end accepts never reaches it.
  KSCM::KSCompressionStream* stream = KSCM::CreateCompressionStreamByAttribute("algorithm=deflate;level=9", nullptr);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(catchall.asked, 2);
  KSDeleteObject(stream);
  KSCM::KSCompressorRegistry::GetInstance()->Destroy();
  EXPECT_EQ(KSCM::KSCompressorRegistry::GetInstance()->GetCount(), 3u);
  EXPECT_EQ(KSCM::CreateDecompressionStreamByProfile(&unknown, nullptr), nullptr);
  EXPECT_EQ(catchall.asked, 2);
}

TEST(KSCompressorRegistryTest, ProfilesAndTextsFindTheirBackEnd) {
  const KSProfileChunk level9 = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, 9, 0, 0, 1);
  KSCM::KSDecompressionStream* stream = KSCM::CreateDecompressionStreamByProfile(&level9, nullptr);
  EXPECT_NE(dynamic_cast<KSCM::Zlib::ZlibDecompressionStream*>(stream), nullptr);
  KSDeleteObject(stream);
  for (uint8_t level : {0, 10, 0x80}) {
    const KSProfileChunk bad = KSProfileChunk::Make(KSCM::KS_DCX_ALGORITHM_DEFLATE, level, 0, 0, 1);
    EXPECT_EQ(KSCM::CreateDecompressionStreamByProfile(&bad, nullptr), nullptr) << int(level);
    EXPECT_EQ(KSCM::CreateCompressorByProfile(&bad, nullptr), nullptr);
  }
  EXPECT_EQ(KSCM::CreateDecompressionStreamByProfile(nullptr, nullptr), nullptr);
  // Level 0 parses, and the back end that parsed it refuses to make a stream.
  EXPECT_EQ(KSCM::CreateCompressionStreamByAttribute("algorithm=deflate;level=0", nullptr), nullptr);
  EXPECT_EQ(KSCM::CreateDecompressorByAttribute("algorithm=lz4;level=9", nullptr), nullptr);
  KSProfileChunk chunk;
  EXPECT_FALSE(KSCM::Zlib::GetZlibSPI()->ParseAttribute("algorithm=deflate_edge;level=9", &chunk));
  EXPECT_TRUE(KSCM::Edge::GetEdgeSPI()->ParseAttribute("algorithm=deflate_edge;level=9", &chunk));
  KSCM::KSSeekableDecompressionStream* seekable =
      KSCM::CreateSeekableDecompressionStreamByAttribute("algorithm=deflate;level=1", nullptr);
  EXPECT_NE(seekable, nullptr);
  KSDeleteObject(seekable);
}

TEST(KSCompressorRegistryTest, ObjectsComeFromTheCallersAllocator) {
  TestAllocator heap;
  KSCM::KSCompressor* compressor = KSCM::CreateCompressorByAttribute("algorithm=deflate;level=9", &heap);
  ASSERT_NE(compressor, nullptr);
  EXPECT_EQ(heap.liveBlocks, 2u);
  void* block = dynamic_cast<void*>(compressor);
  compressor->~KSCompressor();
  heap.Free(block);
  EXPECT_EQ(heap.liveBlocks, 0u);
  // Without room for the wrapper, the stream made for it goes back too.
  heap.budget = 200;
  EXPECT_EQ(KSCM::CreateDecompressorByAttribute("algorithm=deflate;level=9", &heap), nullptr);
  EXPECT_EQ(heap.liveBlocks, 0u);
}

TEST(KSCompressorRegistryTest, OneShotObjectsRoundTripABlock) {
  KSCM::KSCompressor* compressor = KSCM::CreateCompressorByAttribute("algorithm=deflate;level=9", nullptr);
  KSCM::KSDecompressor* decompressor = KSCM::CreateDecompressorByAttribute("algorithm=deflate;level=9", nullptr);
  ASSERT_NE(compressor, nullptr);
  ASSERT_NE(decompressor, nullptr);
  const Bytes zeros = Zeros(1000);
  Bytes packed(1000, 0xEE);
  EXPECT_EQ(compressor->Compress(packed.data(), 1000, nullptr, 1000), KSCM::KS_CM_RESULT_INVALID_ARGUMENT);
  EXPECT_EQ(packed, Bytes(1000, 0xEE));
  EXPECT_EQ(compressor->Compress(nullptr, 1000, zeros.data(), 1000), KSCM::KS_CM_RESULT_INVALID_ARGUMENT);
  ASSERT_EQ(compressor->Compress(packed.data(), 1000, zeros.data(), 1000), 0);
  KSCM::KSSizeChunk size;
  compressor->GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 1000u);
  const uint32_t packedSize = size.GetCompressedSize();
  EXPECT_LT(packedSize, 1000u);

  Bytes out(1000, 1);
  ASSERT_EQ(decompressor->Decompress(out.data(), 1000, packed.data(), packedSize), 0);
  decompressor->GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 1000u);
  EXPECT_EQ(size.GetCompressedSize(), packedSize);
  EXPECT_EQ(out, zeros);
  // A smaller destination is filled and says so.
  Bytes small(300, 1);
  ASSERT_EQ(decompressor->Decompress(small.data(), 300, packed.data(), packedSize), 0);
  decompressor->GetSizeChunk(&size);
  EXPECT_EQ(size.GetPlainSize(), 300u);
  EXPECT_EQ(small, Zeros(300));
  KSDeleteObject(compressor);
  KSDeleteObject(decompressor);
}

TEST(KSCompressorRegistryTest, OneShotFailuresAreReportedNotHidden) {
  KSCM::KSCompressor* compressor = KSCM::CreateCompressorByAttribute("algorithm=deflate;level=9", nullptr);
  KSCM::KSDecompressor* decompressor = KSCM::CreateDecompressorByAttribute("algorithm=deflate;level=9", nullptr);
  const Bytes noise = Random(5000);
  Bytes packed(1000);
  EXPECT_EQ(compressor->Compress(packed.data(), 1000, noise.data(), 5000), KSCM::KS_CM_RESULT_DESTINATION_TOO_SMALL);
  EXPECT_EQ(compressor->Compress(packed.data(), 0, noise.data(), 5000), KSCM::KS_CM_RESULT_FAILURE);
  const Bytes text = Text(5000);
  ASSERT_EQ(compressor->Compress(packed.data(), 1000, text.data(), 5000), 0);
  KSCM::KSSizeChunk size;
  compressor->GetSizeChunk(&size);
  packed[size.GetCompressedSize() / 2] ^= 0x40;
  Bytes out(5000);
  EXPECT_EQ(decompressor->Decompress(out.data(), 5000, packed.data(), size.GetCompressedSize()),
            KSCM::KS_CM_RESULT_FAILURE);
  KSDeleteObject(compressor);
  KSDeleteObject(decompressor);
}

} // namespace

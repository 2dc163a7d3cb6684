#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/compression/deflate/ZlibSPI.h"
#include "engine/compression/edge/EdgeSPI.h"
#include "engine/compression/ps4zlib/Ps4ZlibSPI.h"

namespace {

using KSCM::KSProfileChunk;

struct Case {
  const char* text;
  const char* tag; // the back end that accepts it, or null for none
  uint8_t level;
  uint8_t flag;
  uint32_t blockSize;
  uint16_t alignment;
};

// Every case below is parsed by all three back ends; only the one named by
// the tag may accept it, and the others must leave the chunk untouched.
const Case kCases[] = {
    {"algorithm=deflate;level=9", "DFLT", 9, 0, 0, 1},
    {"  ;algorithm=deflate;;level=9 ", "DFLT", 9, 0, 0, 1},
    {"algorithm=deflate ;level=9", "DFLT", 9, 0, 0, 1},
    {"algorithm=deflate\tlevel=3\r\n", "DFLT", 3, 0, 0, 1},
    {"algorithm=Deflate;level=9", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;level=10", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;level=-1", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;level=4294967305", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;level=", "DFLT", 0, 0, 0, 1},
    {"algorithm=deflate;level=x", "DFLT", 0, 0, 0, 1},
    {"algorithm=deflate;level", "DFLT", 0, 0, 0, 1},
    {"algorithm=deflate;==level===9", "DFLT", 9, 0, 0, 1},
    {"algorithm=deflate=x;level=2", "DFLT", 2, 0, 0, 1},
    {"level=9;algorithm=deflate", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;lvl=9", nullptr, 0, 0, 0, 0},
    {"algorithm=lz4;level=9", nullptr, 0, 0, 0, 0},
    {"", nullptr, 0, 0, 0, 0},
    {"algorithm=deflate;level=9;createSeekTable=false", "DFLT", 9, 1, 65536, 1},
    {"algorithm=deflate;level=9;createSeekTable=true;blocksize=0", "DFLT", 9, 1, 65536, 1},
    {"algorithm=deflate;level=9;x;y=4096", "DFLT", 9, 1, 4096, 1},
    {"algorithm=deflate;level=9;x;4096", "DFLT", 9, 1, 65536, 1},
    {"algorithm=deflate;level=9;===", "DFLT", 9, 0, 0, 1},
    {"algorithm=deflate;level=9;;;", "DFLT", 9, 0, 0, 1},
    {"algorithm=deflate_ps4;level=9", "PS4D", 9, 0, 65536, 16},
    {"algorithm=deflate_ps4;level=9;createSeekTable=false", "PS4D", 9, 0, 65536, 16},
    {"algorithm=deflate_ps4;level=5;x=TRUE;blocksize=131072;alignsize=2048", "PS4D", 5, 1, 131072, 2048},
    {"algorithm=deflate_ps4;level=5;x=TRUE;blocksize=131072;alignsize=65536", "PS4D", 5, 1, 131072, 16},
    {"algorithm=deflate_ps4;level=5;x=tRuE;size=131072;align=2048", "PS4D", 5, 1, 65536, 16},
    {"algorithm=deflate_ps4;level=5;x=yes;blocksize=4096", "PS4D", 5, 0, 4096, 16},
    {"algorithm=deflate_edge;level=9", "EDGE", 9, 0, 65536, 16},
    {"algorithm=deflate_edge;level=3;a=b;c=d;e=64", "EDGE", 3, 0, 65536, 64},
    {"algorithm=deflate_edge;level=3;a=b;c=d;e=65600", "EDGE", 3, 0, 65536, 64},
    {"algorithm=deflate_edge;level=3;createSeekTable=TRUE;blocksize=32768;alignsize=128", "EDGE", 3, 1, 32768, 128},
    {"algorithm=deflate_edge;level=3;createSeekTable=false;blocksize=32768", "EDGE", 3, 0, 32768, 16},
    {"algorithm=deflate_edge;level=3;createseektable=true;blocksize=32768;alignsize=128", "EDGE", 3, 0, 65536, 128},
    {"algorithm=deflate_edge;level=10", nullptr, 0, 0, 0, 0},
};

TEST(KSCompressionAttributeTest, EachBackEndParsesExactlyItsOwnTexts) {
  KSCM::KSCompressorSPI* backEnds[] = {KSCM::Zlib::GetZlibSPI(), KSCM::Ps4Zlib::GetPs4ZlibSPI(),
                                       KSCM::Edge::GetEdgeSPI()};
  const char* tags[] = {"DFLT", "PS4D", "EDGE"};
  for (const Case& c : kCases) {
    for (int i = 0; i < 3; ++i) {
      KSProfileChunk chunk;
      std::memset(&chunk, 0xAB, sizeof chunk);
      const bool accepted = backEnds[i]->ParseAttribute(c.text, &chunk);
      const bool expected = c.tag && std::strcmp(c.tag, tags[i]) == 0;
      ASSERT_EQ(accepted, expected) << "\"" << c.text << "\" by " << tags[i];
      if (!expected) {
        for (size_t b = 0; b < sizeof chunk; ++b)
          ASSERT_EQ(reinterpret_cast<const uint8_t*>(&chunk)[b], 0xAB) << c.text;
        continue;
      }
      const KSProfileChunk want =
          KSProfileChunk::Make(*reinterpret_cast<const char(*)[4]>(tags[i]), c.level, c.flag, c.blockSize, c.alignment);
      EXPECT_EQ(std::memcmp(&chunk, &want, sizeof chunk), 0)
          << "\"" << c.text << "\": level " << int(chunk.level) << " flag " << int(chunk.seekTable) << " block "
          << chunk.GetBlockSize() << " alignment " << chunk.GetAlignment();
    }
  }
}

TEST(KSCompressionAttributeTest, TheStandardTextGivesTheDocumentedChunkBytes) {
  const uint8_t expected[32] = {0x44, 0x43, 0x50, 0x00, 0x44, 0x46, 0x4C, 0x54, 0x00, 0x00, 0x00,
                                0x20, 0x09, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                                0,    0,    0,    0,    0,    0,    0x00, 0x01, 0x01, 0x00};
  KSProfileChunk chunk;
  ASSERT_TRUE(KSCM::Zlib::GetZlibSPI()->ParseAttribute("algorithm=deflate;level=9", &chunk));
  EXPECT_EQ(std::memcmp(&chunk, expected, 32), 0);
}

TEST(KSCompressionAttributeTest, NullTextOrChunkIsRefused) {
  KSProfileChunk chunk;
  for (KSCM::KSCompressorSPI* spi : {static_cast<KSCM::KSCompressorSPI*>(KSCM::Zlib::GetZlibSPI()),
                                     static_cast<KSCM::KSCompressorSPI*>(KSCM::Ps4Zlib::GetPs4ZlibSPI()),
                                     static_cast<KSCM::KSCompressorSPI*>(KSCM::Edge::GetEdgeSPI())}) {
    EXPECT_FALSE(spi->ParseAttribute(nullptr, &chunk));
    EXPECT_FALSE(spi->ParseAttribute("algorithm=deflate;level=9", nullptr));
  }
}

TEST(KSCompressionAttributeTest, MakeProfileChunkDefaultsBlockSizeAndAlignment) {
  KSProfileChunk chunk;
  KSCM::Ps4Zlib::MakeProfileChunk(&chunk, 4, 0x10000, 1, 0);
  EXPECT_TRUE(chunk.IsAlgorithm(KSCM::KS_DCX_ALGORITHM_PS4ZLIB));
  EXPECT_EQ(chunk.GetBlockSize(), 65536u);
  EXPECT_EQ(chunk.GetAlignment(), 16u);
  EXPECT_EQ(chunk.seekTable, 1);
  EXPECT_EQ(chunk.one, 1);
  EXPECT_EQ(chunk.zero, 0);
  KSCM::Edge::MakeProfileChunk(&chunk, 4, 0x10020, 0, 512);
  EXPECT_TRUE(chunk.IsAlgorithm(KSCM::KS_DCX_ALGORITHM_EDGE));
  EXPECT_EQ(chunk.GetBlockSize(), 512u);
  EXPECT_EQ(chunk.GetAlignment(), 0x20u);
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/stream/KSCharacterOutputStreamWriter.h"
#include "engine/io/stream/KSEndianInputStreamReader.h"
#include "engine/io/stream/KSEndianOutputStreamWriter.h"
#include "engine/io/stream/KSInputStreamReader.h"
#include "engine/io/stream/KSMemoryInputStream.h"
#include "engine/io/stream/KSMemoryOutputStream.h"

namespace {

using KSIO::KSMemoryInputStream;

TEST(KSInputStreamReaderTest, ReadLineStopsAtTheDelimiterAndReportsTheEndOnce) {
  const std::string text = "ab\nde";
  KSMemoryInputStream stream(text.data(), text.size());
  KSIO::KSInputStreamReader reader(&stream);
  char line[12];
  EXPECT_EQ(reader.ReadLine(line, 10, '\n', true), 2);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(reader.ReadLine(line, 10, '\n', true), 2);
  EXPECT_STREQ(line, "de");
  EXPECT_TRUE(reader.AtEnd());
  std::memset(line, 'x', sizeof line);
  EXPECT_EQ(reader.ReadLine(line, 10, '\n', true), 1);
  EXPECT_EQ(line[0], '\0');
  EXPECT_EQ(line[1], '\0');
  EXPECT_TRUE(reader.HasError());
  EXPECT_EQ(reader.ReadLine(line, 10, '\n', true), -1);
  EXPECT_EQ(line[0], '\0');
}

TEST(KSInputStreamReaderTest, ReadLineStoresAtMostCountPlusOneCharacters) {
  const std::string text = "abcdef";
  KSMemoryInputStream stream(text.data(), text.size());
  KSIO::KSInputStreamReader reader(&stream);
  char line[8];
  std::memset(line, 'x', sizeof line);
  EXPECT_EQ(reader.ReadLine(line, 2, '\n', true), 3);
  EXPECT_EQ(std::string(line, 4), std::string("abc\0", 4));
  EXPECT_EQ(reader.ReadLine(line, 2, '\n', false), 3);
  EXPECT_EQ(std::string(line, 4), std::string("def\0", 4));
}

TEST(KSInputStreamReaderTest, ReadLineAnyEndsAtEveryDelimiterOfTheSet) {
  struct Case {
    std::string bytes;
    const char* delimiters;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb", "\n\r", {"a", "", "b"}},
      {std::string("a\0b\nc", 5), "\n\r", {"a", "b", "c"}}, // two delimiters: a zero ends a line too
      {std::string("a\0b\nc", 5), "\n", {std::string("a\0b", 3), "c"}},
      {"a;b,c", ";,", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    KSMemoryInputStream stream(c.bytes.data(), c.bytes.size());
    KSIO::KSInputStreamReader reader(&stream);
    std::vector<std::string> lines;
    char line[16];
    while (!reader.AtEnd()) {
      const int32_t n = reader.ReadLine(line, 10, c.delimiters, false);
      ASSERT_GE(n, 0);
      lines.emplace_back(line, n);
    }
    EXPECT_EQ(lines, c.lines) << c.delimiters;
  }
  const std::u16string wide = u"\u3042\u3044\nz";
  KSMemoryInputStream stream(wide.data(), wide.size() * 2);
  KSIO::KSInputStreamReader reader(&stream);
  char16_t line[8];
  EXPECT_EQ(reader.ReadLine(line, 5, u'\n', true), 2);
  EXPECT_EQ(std::u16string(line), u"\u3042\u3044");
  EXPECT_EQ(reader.ReadLine(line, 5, u"\r\n", true), 1);
  EXPECT_EQ(std::u16string(line), u"z");
}

TEST(KSInputStreamReaderTest, TypedReadsKeepUndeliveredBytesZeroAndFlagOnlyFailures) {
  const uint8_t bytes[] = {0x00, 0x00, 0x01, 0x02, 0xAA, 0xBB};
  struct Case {
    int32_t order;
    uint64_t start;
    uint64_t size;
    uint32_t value;
    bool error;
  };
  const Case cases[] = {
      {KSIO::KS_BYTE_ORDER_BIG, 0, 4, 0x102, false},      {KSIO::KS_BYTE_ORDER_HOST, 0, 4, 0x2010000, false},
      {KSIO::KS_BYTE_ORDER_HOST, 2, 2, 0x0201, false}, // two of four bytes: the high bytes stay 0
      {KSIO::KS_BYTE_ORDER_BIG, 1, 3, 0x00010200, false}, {KSIO::KS_BYTE_ORDER_BIG, 0, 0, 0, true},
      {KSIO::KS_BYTE_ORDER_HOST, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    KSMemoryInputStream stream(bytes + c.start, c.size);
    if (c.size == 0) stream.Close();
    KSIO::KSEndianInputStreamReader reader(&stream, c.order);
    EXPECT_EQ(reader.ReadUInt32(), c.value) << c.order << "/" << c.size;
    EXPECT_EQ(reader.HasError(), c.error) << c.order << "/" << c.size;
  }
  KSMemoryInputStream stream(bytes + 4, 2);
  KSIO::KSInputStreamReader host(&stream);
  EXPECT_EQ(host.ReadUInt16(), 0xBBAA);
  EXPECT_EQ(host.ReadInt8(), 0);
  EXPECT_TRUE(host.HasError());
  EXPECT_FALSE(host.CanRead());
}

TEST(KSEndianInputStreamReaderTest, AWideLastLineWithoutDelimiterKeepsItsLastCharacter) {
  const uint8_t big[] = {0x00, 'a', 0x00, '\n', 0x30, 0x42, 0x00, 'c'};
  KSMemoryInputStream stream(big, sizeof big);
  KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_BIG);
  char16_t line[8];
  EXPECT_EQ(reader.ReadLine(line, 5, u'\n', true), 1);
  EXPECT_EQ(std::u16string(line), u"a");
  EXPECT_EQ(reader.ReadLine(line, 5, u'\n', true), 2);
  EXPECT_EQ(std::u16string(line), u"\u3042c");
  uint8_t out[3] = {};
  KSMemoryInputStream three(big, 3);
  KSIO::KSEndianInputStreamReader bytes(&three, KSIO::KS_BYTE_ORDER_BIG);
  EXPECT_EQ(bytes.ReadBytesInOrder(out, 3), 3);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 'a');
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(bytes.ReadBytesInOrder(out, 3), -1);
}

// Counts the writes a writer issues.
class CountingStream : public KSIO::KSMemoryOutputStream {
public:
  CountingStream() : KSMemoryOutputStream(nullptr, 64, true, 0) {}
  std::vector<uint64_t> writes;
  uint64_t Write(const void* data, uint64_t size) override {
    writes.push_back(size);
    return KSMemoryOutputStream::Write(data, size);
  }
};

class BaseZeroWriter : public KSIO::KSOutputStreamWriter {
public:
  using KSOutputStreamWriter::KSOutputStreamWriter;
  uint64_t WriteZeros(uint64_t count) override { return KSWriter::WriteZeros(count); }
};

TEST(KSWriterTest, WriteZerosCutsItsPiecesByTheWriterKind) {
  CountingStream stream;
  KSIO::KSOutputStreamWriter writer(&stream);
  EXPECT_EQ(writer.WriteZeros(2500), 2500u);
  std::vector<uint64_t> expected(19, 128);
  expected.push_back(68);
  EXPECT_EQ(stream.writes, expected);
  CountingStream other;
  BaseZeroWriter base(&other);
  EXPECT_EQ(base.WriteZeros(2500), 2500u);
  EXPECT_EQ(other.writes, (std::vector<uint64_t>{1024, 1024, 452}));
  EXPECT_EQ(other.Tell(), 2500u);
}

TEST(KSWriterTest, EndianWritesReverseEveryMultiByteValue) {
  for (const int32_t order : {KSIO::KS_BYTE_ORDER_BIG, KSIO::KS_BYTE_ORDER_HOST}) {
    KSIO::KSMemoryOutputStream stream(nullptr, 64, true, 0);
    KSIO::KSEndianOutputStreamWriter writer(&stream, order);
    EXPECT_EQ(writer.WriteUInt32(0x01020304u), 4u);
    EXPECT_EQ(writer.WriteInt16(-2), 2u);
    EXPECT_EQ(writer.WriteFloat(1.0f), 4u);
    EXPECT_EQ(writer.WriteWideString(u"ab"), 4u);
    EXPECT_EQ(writer.WriteString("xy"), 2u);
    EXPECT_EQ(writer.WriteBool(true), 1u);
    const std::string big("\x01\x02\x03\x04\xff\xfe\x3f\x80\x00\x00\x00"
                          "a\x00"
                          "bxy\x01",
                          17);
    const std::string little("\x04\x03\x02\x01\xfe\xff\x00\x00\x80\x3f"
                             "a\x00"
                             "b\x00"
                             "xy\x01",
                             17);
    const std::string written(static_cast<const char*>(stream.GetData()), stream.Tell());
    EXPECT_EQ(written, order == KSIO::KS_BYTE_ORDER_BIG ? big : little);
  }
  char tiny[3];
  KSIO::KSMemoryOutputStream full(tiny, sizeof tiny);
  KSIO::KSEndianOutputStreamWriter writer(&full, KSIO::KS_BYTE_ORDER_BIG);
  EXPECT_EQ(writer.WriteUInt32(0x01020304u), 3u);
  EXPECT_EQ(std::string(tiny, 3), "\x01\x02\x03");
}

TEST(KSWriterTest, CharacterWriterConvertsUTF16ToItsCharacterSet) {
  struct Case {
    KSCharacterCode set;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {CS_SHIFT_JIS, u"abc", "abc"},
      {CS_UTF16, u"ab", std::string("a\0b\0", 4)},
      {CS_UTF8, u"\u00e9\u3042", "\xc3\xa9\xe3\x81\x82"},
      {CS_SHIFT_JIS, u"\u3042\u00e9z", "\x82\xa0?z"},
      {CS_EUC_JP, u"abc", ""},
      {CS_UTF8, std::u16string(300, u'\u3042'),
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i)
           s += "\xe3\x81\x82";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    KSIO::KSMemoryOutputStream stream(nullptr, 16, true, 0);
    KSIO::KSCharacterOutputStreamWriter writer(&stream, c.set);
    EXPECT_EQ(writer.WriteWideString(c.text.c_str()), c.text.size() * 2);
    const std::string written =
        stream.Tell() ? std::string(static_cast<const char*>(stream.GetData()), stream.Tell()) : std::string();
    EXPECT_EQ(written, c.expected) << int(c.set);
  }
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/stream/KSCharacterOutputStreamWriter.h"
#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSEndianOutputStreamWriter.h"
#include "engine/runtime/stream/KSInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"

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

// A fixed-size stream that records the writes it is asked for.
class CountingFixedStream : public KSIO::KSMemoryOutputStream {
public:
  CountingFixedStream(void* buffer, uint64_t size) : KSMemoryOutputStream(buffer, size) {}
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
      {CS_ISO_8859_1, u"a\u3042", "a\x82\xa0"},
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

TEST(KSWriterTest, WriteZerosReportsWhatTheStreamTook) {
  // 300 bytes of room: the stream writer's third piece is cut short and ends the run.
  char room[300];
  CountingFixedStream fixed(room, sizeof room);
  KSIO::KSOutputStreamWriter writer(&fixed);
  EXPECT_EQ(writer.WriteZeros(2500), 300u);
  EXPECT_EQ(fixed.writes, (std::vector<uint64_t>{128, 128, 128}));
  CountingFixedStream other(room, sizeof room);
  BaseZeroWriter base(&other);
  EXPECT_EQ(base.WriteZeros(2500), 300u);
  EXPECT_EQ(other.writes, (std::vector<uint64_t>{1024}));
  EXPECT_EQ(base.WriteZeros(0), 0u);
}

TEST(KSReaderWriterTest, TypedValuesRoundTripInBothByteOrders) {
  for (const int32_t order : {KSIO::KS_BYTE_ORDER_BIG, KSIO::KS_BYTE_ORDER_HOST}) {
    KSIO::KSMemoryOutputStream out(nullptr, 64, true, 0);
    KSIO::KSEndianOutputStreamWriter writer(&out, order);
    writer.WriteInt8(-5);
    writer.WriteUInt8(250);
    writer.WriteInt16(-12345);
    writer.WriteUInt16(54321);
    writer.WriteInt32(-123456789);
    writer.WriteUInt32(0xDEADBEEFu);
    writer.WriteInt64(-1234567890123456789LL);
    writer.WriteUInt64(0xFEDCBA9876543210ull);
    writer.WriteFloat(-1.5f);
    writer.WriteDouble(3.0e-300);
    writer.WriteChar('q');
    writer.WriteWideChar(u'\u3042');
    EXPECT_EQ(writer.WriteWideString(u"ab\nc\u8868\n"), 12u);
    writer.WriteString("de\nf");

    KSMemoryInputStream in(out.GetData(), out.Tell());
    KSIO::KSEndianInputStreamReader reader(&in, order);
    EXPECT_EQ(reader.ReadInt8(), -5);
    EXPECT_EQ(reader.ReadUInt8(), 250);
    EXPECT_EQ(reader.ReadInt16(), -12345);
    EXPECT_EQ(reader.ReadUInt16(), 54321);
    EXPECT_EQ(reader.ReadInt32(), -123456789);
    EXPECT_EQ(reader.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.ReadInt64(), -1234567890123456789LL);
    EXPECT_EQ(reader.ReadUInt64(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(reader.ReadFloat(), -1.5f);
    EXPECT_EQ(reader.ReadDouble(), 3.0e-300);
    EXPECT_EQ(reader.ReadChar(), 'q');
    EXPECT_EQ(reader.ReadWideChar(), u'\u3042');
    char16_t wide[8];
    EXPECT_EQ(reader.ReadLine(wide, 5, u'\n', true), 2);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(reader.ReadLine(wide, 5, u"\r\n", true), 2);
    EXPECT_EQ(std::u16string(wide), u"c\u8868");
    char narrow[8];
    EXPECT_EQ(reader.ReadLine(narrow, 5, '\n', true), 2);
    EXPECT_STREQ(narrow, "de");
    EXPECT_EQ(reader.ReadLine(narrow, 5, '\n', true), 1);
    EXPECT_STREQ(narrow, "f");
    EXPECT_FALSE(reader.HasError());
    EXPECT_TRUE(reader.AtEnd());
  }
  // Three wide characters big-endian: six bytes, each high byte first.
  KSIO::KSMemoryOutputStream out(nullptr, 16, true, 0);
  KSIO::KSEndianOutputStreamWriter writer(&out, KSIO::KS_BYTE_ORDER_BIG);
  EXPECT_EQ(writer.WriteWideChars(u"a\u3042z", 3), 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(out.GetData()), out.Tell()), std::string("\0a\x30\x42\0z", 6));
}

TEST(KSReaderWriterTest, EveryTypedReadPastTheEndSetsTheErrorFlag) {
  using Read = std::function<double(KSIO::KSInputStreamReader&)>;
  const std::pair<const char*, Read> reads[] = {
      {"int8", [](auto& r) { return r.ReadInt8(); }},
      {"uint8", [](auto& r) { return r.ReadUInt8(); }},
      {"int16", [](auto& r) { return r.ReadInt16(); }},
      {"uint16", [](auto& r) { return r.ReadUInt16(); }},
      {"int32", [](auto& r) { return r.ReadInt32(); }},
      {"uint32", [](auto& r) { return r.ReadUInt32(); }},
      {"int64", [](auto& r) { return double(r.ReadInt64()); }},
      {"uint64", [](auto& r) { return double(r.ReadUInt64()); }},
      {"float", [](auto& r) { return r.ReadFloat(); }},
      {"double", [](auto& r) { return r.ReadDouble(); }},
      {"char", [](auto& r) { return r.ReadChar(); }},
      {"wide", [](auto& r) { return r.ReadWideChar(); }},
  };
  const uint8_t byte = 7;
  for (const int32_t order : {-1, KSIO::KS_BYTE_ORDER_BIG, KSIO::KS_BYTE_ORDER_HOST}) {
    for (const auto& [name, read] : reads) {
      KSMemoryInputStream stream(&byte, 1);
      KSIO::KSInputStreamReader plain(&stream);
      KSIO::KSEndianInputStreamReader endian(&stream, order);
      KSIO::KSInputStreamReader& reader = order < 0 ? plain : endian;
      EXPECT_EQ(reader.ReadUInt8(), 7);
      EXPECT_FALSE(reader.HasError());
      EXPECT_EQ(read(reader), 0) << name << " " << order;
      EXPECT_TRUE(reader.HasError()) << name << " " << order;
      EXPECT_FALSE(reader.CanRead());
      char line[4];
      EXPECT_EQ(reader.ReadLine(line, 2, '\n', true), -1);
    }
  }
}

} // namespace

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/text/KSCodePage932.h"

namespace {

// The C library's CP932 converter is the reference; the engine departs from
// it only where listed below.
class Iconv {
public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input or returns false.
  bool Convert(const void* input, size_t inputSize, std::vector<uint8_t>& output) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> in(static_cast<const char*>(input), static_cast<const char*>(input) + inputSize);
    char buffer[16];
    char* inPtr = in.data();
    size_t inLeft = inputSize;
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    output.assign(buffer, outPtr);
    return true;
  }

private:
  iconv_t handle_;
};

bool IsLead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Single bytes that the engine decodes to '?' although Windows gives them a
// private-use or control character.
bool IsUnmappedSingleByte(uint32_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Characters the C library encodes one way only (best fit); the engine's
// encode table is the exact inverse of its decode table, so they have no code.
const char16_t kOneWayUnits[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C};

// Characters with several codes: the engine writes the highest, the C library
// the one Windows uses.
const std::map<char16_t, uint16_t> kHighestCode = {
    {0x2116, 0xFA59}, {0x2121, 0xFA5A}, {0x2160, 0xFA4A}, {0x2161, 0xFA4B}, {0x2162, 0xFA4C}, {0x2163, 0xFA4D},
    {0x2164, 0xFA4E}, {0x2165, 0xFA4F}, {0x2166, 0xFA50}, {0x2167, 0xFA51}, {0x2168, 0xFA52}, {0x2169, 0xFA53},
    {0x221A, 0x8795}, {0x2220, 0x8797}, {0x2229, 0x879B}, {0x222A, 0x879C}, {0x222B, 0x8792}, {0x2235, 0xFA5B},
    {0x2252, 0x8790}, {0x2261, 0x8791}, {0x22A5, 0x8796}, {0x3231, 0xFA58}, {0xFFE2, 0xFA54},
};

char16_t DecodeOne(const uint8_t* bytes, uint64_t size, uint64_t* consumed) {
  char16_t unit = 0xFFFF;
  *consumed = size;
  const uint64_t written = KSDecodeCodePage932(&unit, 1, reinterpret_cast<const char*>(bytes), consumed);
  return written == 1 ? unit : char16_t(0xFFFF);
}

} // namespace

TEST(KSCodePage932, DecodesEveryCodeAsTheCLibraryDoesExceptTheEngineRules) {
  Iconv reference("UTF-16LE", "CP932");
  ASSERT_TRUE(reference.ok());
  std::vector<uint8_t> out;
  int mismatches = 0;
  for (uint32_t b = 0; b < 256; ++b) {
    if (IsLead(b)) continue;
    const uint8_t byte = static_cast<uint8_t>(b);
    char16_t expected = u'?';
    if (!IsUnmappedSingleByte(b)) {
      ASSERT_TRUE(reference.Convert(&byte, 1, out)) << std::hex << b;
      ASSERT_EQ(out.size(), 2u);
      expected = static_cast<char16_t>(out[0] | (out[1] << 8));
    }
    uint64_t consumed;
    EXPECT_EQ(DecodeOne(&byte, 1, &consumed), expected) << std::hex << b;
    EXPECT_EQ(consumed, 1u);
  }
  for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(lead)) continue;
    for (uint32_t trail = 0; trail < 256; ++trail) {
      const uint8_t pair[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      char16_t expected = u'?';
      // The user-defined rows F0-F9 decode to '?' in the engine.
      if (!(lead >= 0xF0 && lead <= 0xF9) && reference.Convert(pair, 2, out) && out.size() == 2)
        expected = static_cast<char16_t>(out[0] | (out[1] << 8));
      uint64_t consumed;
      const char16_t actual = DecodeOne(pair, 2, &consumed);
      if (actual != expected || consumed != 2) {
        ADD_FAILURE() << std::hex << lead << " " << trail << ": " << int{actual} << " vs " << int{expected};
        if (++mismatches > 20) return;
      }
    }
  }
}

TEST(KSCodePage932, EncodesEveryUnitAsTheCLibraryDoesExceptTheEngineRules) {
  Iconv reference("CP932", "UTF-16LE");
  ASSERT_TRUE(reference.ok());
  std::vector<uint8_t> out;
  int mismatches = 0;
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    uint16_t expected = 0;
    const bool oneWay = std::find(std::begin(kOneWayUnits), std::end(kOneWayUnits), unit) != std::end(kOneWayUnits);
    const bool userDefined = u >= 0xE000 && u <= 0xE757;
    const auto highest = kHighestCode.find(unit);
    if (highest != kHighestCode.end()) {
      expected = highest->second;
    } else if (!oneWay && !userDefined) {
      const uint8_t little[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
      if (reference.Convert(little, 2, out)) {
        ASSERT_LE(out.size(), 2u) << std::hex << u;
        expected = out.size() == 1 ? out[0] : static_cast<uint16_t>((out[0] << 8) | out[1]);
      }
    }
    char bytes[4] = {};
    uint64_t consumed = 1;
    const uint64_t written = KSEncodeCodePage932(bytes, sizeof bytes, &unit, &consumed);
    uint16_t actual = 0;
    if (written == 1) actual = static_cast<uint8_t>(bytes[0]);
    if (written == 2)
      actual = static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    const bool consistent = (expected == 0) ? (written == 0 && consumed == 0) : (consumed == 1 && actual == expected);
    if (!consistent) {
      ADD_FAILURE() << std::hex << "U+" << u << ": wrote " << written << " code " << actual << " vs " << expected;
      if (++mismatches > 20) return;
    }
    // Every code the encoder writes decodes back to the same unit.
    if (written > 0) {
      uint64_t length = written;
      char16_t back = 0;
      ASSERT_EQ(KSDecodeCodePage932(&back, 1, bytes, &length), 1u);
      EXPECT_EQ(back, unit) << std::hex << u;
    }
  }
}

TEST(KSCodePage932, ConvertsTheDocumentedCharacters) {
  const char hiragana[] = "\x82\xa0";
  char16_t unit = 0;
  uint64_t length = 2;
  EXPECT_EQ(KSDecodeCodePage932(&unit, 1, hiragana, &length), 1u);
  EXPECT_EQ(unit, 0x3042);
  EXPECT_EQ(KSLookupCodePage932Code(0x3042), 0x82A0);
  EXPECT_EQ(KSLookupCodePage932Unit(0x5C), u'\\');
  EXPECT_EQ(KSLookupCodePage932Unit(0x7E), u'~');
  EXPECT_EQ(KSLookupCodePage932Unit(0xA1), 0xFF61);
  EXPECT_EQ(KSLookupCodePage932Code(0xFF61), 0xA1);
  EXPECT_EQ(KSLookupCodePage932Code(0x2160), 0xFA4A);
}

TEST(KSCodePage932, DecodeLeavesALeadByteAtTheEndUnconsumed) {
  const char text[] = "a\x82\xa0\x82";
  char16_t out[8] = {};
  uint64_t length = 4;
  EXPECT_EQ(KSDecodeCodePage932(out, 8, text, &length), 2u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], 0x3042);
  // A lone lead byte alone converts nothing.
  length = 1;
  EXPECT_EQ(KSDecodeCodePage932(out, 8, text + 3, &length), 0u);
  EXPECT_EQ(length, 0u);
}

TEST(KSCodePage932, DecodeStopsWhenTheDestinationIsFullAndGoesOnPastZeroBytes) {
  const char text[] = {'a', 0, 'b', 'c'};
  char16_t out[3] = {};
  uint64_t length = 4;
  EXPECT_EQ(KSDecodeCodePage932(out, 3, text, &length), 3u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], u'b');
}

TEST(KSCodePage932, EncodeStopsAtAUnitWithoutACode) {
  const char16_t text[] = {u'a', 0x00A2, u'b'};
  char out[8] = {};
  uint64_t length = 3;
  EXPECT_EQ(KSEncodeCodePage932(out, 8, text, &length), 1u);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(out[0], 'a');
}

TEST(KSCodePage932, EncodeWritesTheTerminatorAndStops) {
  const char16_t text[] = {u'a', 0, u'b'};
  char out[8] = {'x', 'x', 'x'};
  uint64_t length = 3;
  EXPECT_EQ(KSEncodeCodePage932(out, 8, text, &length), 2u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 'x');
}

TEST(KSCodePage932, EncodeLeavesATwoByteCodeThatDoesNotFitUnconsumed) {
  // Counting the unit as consumed without writing it would drop a character
  // from text converted in pieces.
  const char16_t text[] = {u'a', 0x3042};
  char out[2] = {};
  uint64_t length = 2;
  EXPECT_EQ(KSEncodeCodePage932(out, 2, text, &length), 1u);
  EXPECT_EQ(length, 1u);
  uint64_t rest = 1;
  char more[2] = {};
  EXPECT_EQ(KSEncodeCodePage932(more, 2, text + 1, &rest), 2u);
  EXPECT_EQ(std::string(more, 2), "\x82\xa0");
}

TEST(KSCodePage932, NullBuffersConvertNothing) {
  uint64_t length = 3;
  char16_t out[4];
  EXPECT_EQ(KSDecodeCodePage932(out, 4, nullptr, &length), 0u);
  EXPECT_EQ(length, 0u);
  length = 3;
  EXPECT_EQ(KSDecodeCodePage932(nullptr, 4, "abc", &length), 0u);
  EXPECT_EQ(length, 0u);
  length = 3;
  EXPECT_EQ(KSEncodeCodePage932(nullptr, 4, u"abc", &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(KSDecodeCodePage932(out, 4, "abc", nullptr), 0u);
}

TEST(KSCodePage932, LeadBytesAreExactlyTheTwoRanges) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    EXPECT_EQ(KSIsCodePage932LeadByte(static_cast<uint8_t>(byte)), lead) << byte;
  }
}

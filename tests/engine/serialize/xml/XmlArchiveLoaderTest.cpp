// XML archives read back: the test graph saved through format 1 and loaded on
// the parser thread, hand-written documents for the document check, unknown
// members, names, compact value lists and buffers, and damaged documents that
// must fail with their error codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/thread/Thread.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraph.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace xml_archive_loader_test {

namespace {

using namespace sztest;

std::string Narrow(const std::u16string& text) { return Printable(text.data(), text.size()); }

Bytes Wide(const std::u16string& text) { return Encode(text, XmlEncoding::kLittle); }

std::u16string Units(const Bytes& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

std::u16string Document(const std::u16string& body) {
  return u"<xml><document type=\"ks2_serialize\">" + body + u"</document></xml>";
}

TEST(XmlArchiveLoaderTest, TheTestGraphComesBackThroughFormatOne) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Root saved;
  FillRoot(saved, heap);
  const SaveResult document = SaveDocument(saved, KSSZ::KS_SERIALIZE_FORMAT_XML);
  ASSERT_EQ(document.code, KSSZ::KS_SERIALIZE_OK);

  Root loaded;
  const LoadResult result = LoadDocument(document.bytes, loaded, KSSZ::KS_SERIALIZE_FORMAT_XML);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
  EXPECT_EQ(loaded.flag, saved.flag);
  EXPECT_EQ(loaded.wide, saved.wide);
  EXPECT_NEAR(loaded.f64, saved.f64, 1e-6);
  EXPECT_NEAR(loaded.f32, saved.f32, 1e-6);
  EXPECT_EQ(loaded.c, saved.c);
  EXPECT_EQ(loaded.u64, saved.u64);
  EXPECT_EQ(loaded.u32, saved.u32);
  EXPECT_EQ(loaded.u16, saved.u16);
  EXPECT_EQ(loaded.u8, saved.u8);
  EXPECT_EQ(loaded.i64, saved.i64);
  EXPECT_EQ(loaded.i32, saved.i32);
  EXPECT_EQ(loaded.i16, saved.i16);
  EXPECT_EQ(loaded.i8, saved.i8);
  EXPECT_EQ(loaded.ints, saved.ints);
  EXPECT_EQ(loaded.bytes, saved.bytes);
  EXPECT_EQ(loaded.bools, saved.bools);
  EXPECT_EQ(loaded.text, saved.text);
  EXPECT_EQ(std::memcmp(loaded.array, saved.array, 16), 0);
  ASSERT_EQ(loaded.bufferSize, saved.bufferSize);
  EXPECT_EQ(std::memcmp(loaded.buffer, saved.buffer, saved.bufferSize), 0);
  EXPECT_EQ(loaded.nested.value, saved.nested.value);
  EXPECT_EQ(loaded.nested.label, saved.nested.label);
  ASSERT_NE(loaded.owned, nullptr);
  EXPECT_EQ(loaded.owned->label, u"owned");
  EXPECT_EQ(loaded.alias, loaded.owned);
  EXPECT_EQ(loaded.none, nullptr);
  auto* big = dynamic_cast<BigLeaf*>(loaded.derived);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->extra, 99u);
  ASSERT_NE(big->child, nullptr);
  EXPECT_EQ(big->child->value, 41);
  ASSERT_EQ(loaded.leaves.size(), 3u);
  EXPECT_EQ(loaded.leaves[2], loaded.leaves[0]);
  ASSERT_NE(loaded.deferred, nullptr);
  EXPECT_EQ(loaded.deferred->number, 61);
  EXPECT_EQ(loaded.deferredAlias, loaded.deferred);
  ASSERT_NE(loaded.deferred->link, nullptr);
  EXPECT_EQ(loaded.deferred->link->number, 62);

  // The document is the parser's own language: it parses to its end.
  const std::u16string text = Units(document.bytes);
  EXPECT_EQ(text.rfind(u"<xml>\r\n  <document type=\"ks2_serialize\">\r\n", 0), 0u);
}

struct DocumentCase {
  const char* what;
  std::u16string text;
  int32_t code;
};

TEST(XmlArchiveLoaderTest, HandWrittenLeavesLoadOrFailWithTheirCodes) {
  const std::u16string leaf = u"<SzLeaf version=\"2\"><ks_int32 value=\" -7\"/><KSString value=\"a&lt;&amp;&quot;\"/>";
  const DocumentCase cases[] = {
      {"plain", Document(leaf + u"</SzLeaf>"), KSSZ::KS_SERIALIZE_OK},
      {"extra member with children", Document(leaf + u"<New a='1'><x/><y><z/></y></New></SzLeaf>"),
       KSSZ::KS_SERIALIZE_OK},
      {"escaped name", Document(u"<Sz.lt;Leaf version=\"2\"/>"), KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH},
      {"root is not xml", u"<xm><document type=\"ks2_serialize\">" + leaf + u"</SzLeaf></document></xm>",
       KSSZ::KS_SERIALIZE_ERROR_BEGIN_DOCUMENT},
      {"wrong document type", u"<xml><document type=\"other\">" + leaf + u"</SzLeaf></document></xml>",
       KSSZ::KS_SERIALIZE_ERROR_BEGIN_DOCUMENT},
      {"empty input", u"", KSSZ::KS_SERIALIZE_ERROR_BEGIN_DOCUMENT},
      {"16-bit value for a 32-bit one", Document(u"<SzLeaf version=\"2\"><ks_int16 value=\"1\"/></SzLeaf>"),
       KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH},
      {"missing value", Document(u"<SzLeaf version=\"2\"><ks_int32/></SzLeaf>"), KSSZ::KS_SERIALIZE_ERROR_READ},
      {"value fifth of five", Document(u"<SzLeaf version=\"2\"><ks_int32 a='' b='' c='' d='' value='1'/></SzLeaf>"),
       KSSZ::KS_SERIALIZE_ERROR_READ},
      {"missing version", Document(u"<SzLeaf/>"), KSSZ::KS_SERIALIZE_ERROR_READ},
      {"value over 31 units",
       Document(u"<SzLeaf version=\"2\"><ks_int32 value='" + std::u16string(32, u'1') + u"'/></SzLeaf>"),
       KSSZ::KS_SERIALIZE_ERROR_READ},
      {"name over 1026 units", Document(u"<" + std::u16string(1027, u'n') + u" version='2'/>"),
       KSSZ::KS_SERIALIZE_ERROR_READ},
      {"document ends before the string", Document(u"<SzLeaf version=\"2\"><ks_int32 value=\"1\"/></SzLeaf>"),
       KSSZ::KS_SERIALIZE_ERROR_READ},
      {"cut inside a tag after the last value", Document(leaf).substr(0, Document(leaf).size() - 3) + u"</Sz",
       KSSZ::KS_SERIALIZE_ERROR_END_DOCUMENT},
      {"syntax error after the last value", Document(leaf + u"</SzLeaf><1>"), KSSZ::KS_SERIALIZE_ERROR_END_DOCUMENT},
  };
  for (const DocumentCase& c : cases) {
    Leaf loaded;
    const LoadResult result = LoadDocument(Wide(c.text), loaded, KSSZ::KS_SERIALIZE_FORMAT_XML);
    EXPECT_EQ(result.code, c.code) << c.what << ": " << Narrow(result.diagnostic);
    if (c.code == KSSZ::KS_SERIALIZE_OK) {
      EXPECT_EQ(loaded.value, -7) << c.what;
      EXPECT_EQ(loaded.label, u"a<&\"") << c.what;
    }
  }
}

// Replaces the first element named `name` (with its content) of a saved
// document by `replacement`.
std::u16string ReplaceElement(std::u16string text, const std::u16string& start, const std::u16string& end,
                              const std::u16string& replacement) {
  const size_t from = text.find(start);
  const size_t to = text.find(end, from);
  EXPECT_NE(from, std::u16string::npos);
  EXPECT_NE(to, std::u16string::npos);
  text.replace(from, to + end.size() - from, replacement);
  return text;
}

TEST(XmlArchiveLoaderTest, CompactValueListsAndPointerFormsLoad) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Root saved;
  FillRoot(saved, heap);
  saved.ints.assign({3, -4, 5});
  const std::u16string text = Units(SaveDocument(saved, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes);
  const std::u16string start = u"<KSVector size=\"3\">";
  const struct {
    const char* what;
    std::u16string list;
    int32_t code;
  } cases[] = {
      {"one text", u"<KSVector size=\"3\" type=\"ks_int32\"> 3  -4\r\n5 </KSVector>", KSSZ::KS_SERIALIZE_OK},
      {"extra values ignored", u"<KSVector size=\"3\" type=\"ks_int32\">3 -4 5 6</KSVector>", KSSZ::KS_SERIALIZE_OK},
      {"fewer values", u"<KSVector size=\"3\" type=\"ks_int32\">3 -4</KSVector>", KSSZ::KS_SERIALIZE_ERROR_READ},
      {"wrong type", u"<KSVector size=\"3\" type=\"ks_int16\">3 -4 5</KSVector>",
       KSSZ::KS_SERIALIZE_ERROR_NAME_MISMATCH},
  };
  for (const auto& c : cases) {
    const std::u16string edited = ReplaceElement(text, start, u"</KSVector>", c.list);
    Root loaded;
    const LoadResult result = LoadDocument(Wide(edited), loaded, KSSZ::KS_SERIALIZE_FORMAT_XML);
    EXPECT_EQ(result.code, c.code) << c.what << ": " << Narrow(result.diagnostic);
    if (c.code == KSSZ::KS_SERIALIZE_OK) {
      EXPECT_EQ(loaded.ints, saved.ints) << c.what;
    }
  }

  // A value that runs over several text parts keeps its length limit.
  std::u16string longList = u"<KSVector size=\"3\" type=\"ks_int32\">" + std::u16string(3000, u'7');
  longList += u"3 -4 5</KSVector>";
  Root overlong;
  const LoadResult joined = LoadDocument(Wide(ReplaceElement(text, start, u"</KSVector>", longList)), overlong,
                                         KSSZ::KS_SERIALIZE_FORMAT_XML);
  EXPECT_EQ(joined.code, KSSZ::KS_SERIALIZE_ERROR_READ) << "a joined value still has its length limit";

  // The blanks put "-4" across the end of the first text part.
  std::u16string split = u"<KSVector size=\"3\" type=\"ks_int32\">" + std::u16string(2045, u' ');
  split += u"3 -4 5</KSVector>";
  Root splitLoaded;
  const LoadResult splitResult = LoadDocument(Wide(ReplaceElement(text, start, u"</KSVector>", split)), splitLoaded,
                                              KSSZ::KS_SERIALIZE_FORMAT_XML);
  EXPECT_EQ(splitResult.code, KSSZ::KS_SERIALIZE_OK) << Narrow(splitResult.diagnostic);
  EXPECT_EQ(splitLoaded.ints, saved.ints);

  // A size of 2^31 cannot make the parser publish beyond its text.
  Root huge;
  const LoadResult hugeResult =
      LoadDocument(Wide(ReplaceElement(text, start, u"</KSVector>",
                                       u"<KSVector size=\"2147483648\" type=\"ks_int32\">1</KSVector>")),
                   huge, KSSZ::KS_SERIALIZE_FORMAT_XML);
  EXPECT_NE(hugeResult.code, KSSZ::KS_SERIALIZE_OK);

  std::u16string shared = text;
  for (const auto& [from, to] : {std::pair<std::u16string, std::u16string>{u"<pointer ", u"<KSSharedPtr "},
                                 {u"</pointer>", u"</KSSharedPtr>"}}) {
    for (size_t at = shared.find(from); at != std::u16string::npos; at = shared.find(from, at)) {
      shared.replace(at, from.size(), to);
    }
  }
  ASSERT_NE(shared.find(u"</KSSharedPtr>"), std::u16string::npos);
  Root sharedLoaded;
  const LoadResult sharedResult = LoadDocument(Wide(shared), sharedLoaded, KSSZ::KS_SERIALIZE_FORMAT_XML);
  EXPECT_EQ(sharedResult.code, KSSZ::KS_SERIALIZE_OK) << Narrow(sharedResult.diagnostic);
  EXPECT_EQ(sharedLoaded.alias, sharedLoaded.owned);
}

TEST(XmlArchiveLoaderTest, BuffersNeedTwoDigitsPerByte) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Root saved;
  FillRoot(saved, heap);
  const std::u16string text = Units(SaveDocument(saved, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes);
  const size_t at = text.find(u"<buffer value=\"");
  ASSERT_NE(at, std::u16string::npos);
  const size_t valueStart = at + 15;
  const size_t valueEnd = text.find(u'"', valueStart);
  const std::u16string value = text.substr(valueStart, valueEnd - valueStart);
  const struct {
    std::u16string value;
    int32_t code;
  } cases[] = {
      {value, KSSZ::KS_SERIALIZE_OK},
      {value.substr(1), KSSZ::KS_SERIALIZE_ERROR_READ},
      {value + u"00", KSSZ::KS_SERIALIZE_ERROR_READ},
  };
  for (const auto& c : cases) {
    std::u16string edited = text;
    edited.replace(valueStart, valueEnd - valueStart, c.value);
    Root loaded;
    EXPECT_EQ(LoadDocument(Wide(edited), loaded, KSSZ::KS_SERIALIZE_FORMAT_XML).code, c.code) << Narrow(c.value);
  }
}

Bytes ChainDocument(int depth) {
  Chain root;
  Chain* at = &root;
  for (int i = 1; i < depth; ++i) {
    at->next = KSNewObject<Chain>(KSGetRuntimeHeapAllocator());
    at = at->next;
  }
  return SaveDocument(root, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes;
}

int32_t LoadChain(const Bytes& bytes) {
  Chain chain;
  return LoadDocument(bytes, chain, KSSZ::KS_SERIALIZE_FORMAT_XML).code;
}

TEST(XmlArchiveLoaderTest, NestingIsCappedAndTheDeepestDocumentLoadsOnASmallStack) {
  constexpr int kDeepest = static_cast<int>(KSSZ::KS_MAX_OBJECT_DEPTH);
  EXPECT_EQ(LoadChain(ChainDocument(kDeepest + 1)), KSSZ::KS_SERIALIZE_ERROR_READ);

  struct Job {
    Bytes bytes;
    int32_t code = -1;
  } job{ChainDocument(kDeepest)};
  platform::os::Thread thread;
  ASSERT_TRUE(thread.Create(
      [](void* argument) -> uint32_t {
        auto* j = static_cast<Job*>(argument);
        j->code = LoadChain(j->bytes);
        return 0;
      },
      &job, 256 * 1024, false));
  thread.Join(platform::os::kInfinite);
  EXPECT_EQ(job.code, KSSZ::KS_SERIALIZE_OK);
}

// A document cut anywhere before its last value never loads as a success, and
// no cut or damaged byte crashes, leaks or hangs the parser thread.
TEST(XmlArchiveLoaderTest, TruncationAndCorruptionNeverLoadAsSuccess) {
  Root full;
  FillRoot(full, KSGetRuntimeHeapAllocator());
  const Bytes document = SaveDocument(full, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes;
  const size_t lastValue = 2 * Units(document).rfind(u"<pointer");
  for (size_t size = 0; size < lastValue; size += 14) {
    Root root;
    const Bytes prefix(document.begin(), document.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_NE(LoadDocument(prefix, root, KSSZ::KS_SERIALIZE_FORMAT_XML).code, KSSZ::KS_SERIALIZE_OK) << size;
  }
  for (size_t at = 0; at < document.size(); at += 37) {
    Bytes damaged = document;
    damaged[at] ^= 0x41;
    Root root;
    LoadDocument(damaged, root, KSSZ::KS_SERIALIZE_FORMAT_XML);
  }
}

} // namespace

} // namespace xml_archive_loader_test

// Shared pointers (KSSharedPtr members and vectors of them) through every
// format: one sharing block per id, the archive's own references let go, ids
// that plain and shared pointers (or shared pointers of two classes) would
// both hold refused, and damaged documents that leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/BinaryTestGraph.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace shared_pointer_test {

namespace {

using namespace sztest;

std::string Narrow(const std::u16string& text) { return Printable(text.data(), text.size()); }

struct FormatCase {
  const char* name;
  int32_t format;
  int32_t byteOrder;
};

class SharedPointerTest : public testing::TestWithParam<FormatCase> {};

TEST_P(SharedPointerTest, EachIdLoadsIntoOneSharingBlock) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Pool saved;
  FillPool(saved, heap);
  const SaveResult document = SaveDocument(saved, GetParam().format, GetParam().byteOrder);
  ASSERT_EQ(document.code, KSSZ::KS_SERIALIZE_OK);

  Pool loaded;
  loaded.first.Reset(KSNewObject<Note>(heap)); // a member's old object is let go
  const LoadResult result = LoadDocument(document.bytes, loaded, GetParam().format);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
  ASSERT_TRUE(loaded.first);
  EXPECT_EQ(loaded.first->value, 71);
  EXPECT_EQ(loaded.second.Get(), loaded.first.Get());
  EXPECT_FALSE(loaded.none);
  ASSERT_EQ(loaded.notes.size(), 4u);
  EXPECT_EQ(loaded.notes[0]->value, 72);
  EXPECT_EQ(loaded.notes[1].Get(), loaded.first.Get());
  EXPECT_FALSE(loaded.notes[2]);
  EXPECT_EQ(loaded.notes[3].Get(), loaded.notes[0].Get());
  ASSERT_NE(loaded.plain, nullptr);
  EXPECT_EQ(loaded.plain->value, 73);
  // Three members hold the first note, two the other: one block each, and
  // the archive kept no reference once it was gone.
  EXPECT_EQ(loaded.first.GetUseCount(), 3);
  EXPECT_EQ(loaded.notes[0].GetUseCount(), 2);
  loaded.second.Reset();
  loaded.notes[1].Reset();
  EXPECT_EQ(loaded.first.GetUseCount(), 1);
  EXPECT_EQ(loaded.first->value, 71) << "still alive with its last owner";
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedPointerTest,
                         testing::Values(FormatCase{"binary", 0, KSIO::KS_BYTE_ORDER_HOST},
                                         FormatCase{"bulk", 2, KSIO::KS_BYTE_ORDER_HOST},
                                         FormatCase{"bulkSwapped", 2, KSIO::KS_BYTE_ORDER_BIG},
                                         FormatCase{"xml", 1, KSIO::KS_BYTE_ORDER_HOST}),
                         [](const auto& p) { return std::string(p.param.name); });

// Every cut of a saved pool fails with a code; the objects made before the
// cut are freed with their members, and none twice (the sanitizers watch).
TEST(SharedPointerTest, EveryTruncationFailsAndLeavesNothingBehind) {
  Pool saved;
  FillPool(saved, KSGetRuntimeHeapAllocator());
  for (int32_t format : {KSSZ::KS_SERIALIZE_FORMAT_BINARY, KSSZ::KS_SERIALIZE_FORMAT_BINARY_BULK}) {
    const Bytes bytes = SaveDocument(saved, format).bytes;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      Pool loaded;
      const Bytes part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
      EXPECT_NE(LoadDocument(part, loaded, format).code, KSSZ::KS_SERIALIZE_OK) << format << " cut at " << cut;
    }
  }
}

// Four pointers saved to four objects; a test points one pointer element at
// another's id by editing the document.
struct Holders : KSSZ::KSSerializable {
  KSSharedPtr<Leaf> first;
  Leaf* plain = nullptr;
  KSSharedPtr<Leaf> last;
  KSSharedPtr<BigLeaf> big;
  ~Holders() override { KSDeleteObject(plain); }
  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Holders>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSSZ::KSOArchive& a, int32_t) override {
    KSSZ::SaveValue(a, first), KSSZ::SaveValue(a, plain), KSSZ::SaveValue(a, last), KSSZ::SaveValue(a, big);
  }
  void Load(KSSZ::KSIArchive& a, int32_t) override {
    KSSZ::LoadValue(a, first), KSSZ::LoadValue(a, plain), KSSZ::LoadValue(a, last), KSSZ::LoadValue(a, big);
  }
};

KS_RUNTIME_CLASS(Holders, "SzHolders");

std::u16string Units(const Bytes& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

// The pointer element saved with id `from` made to carry id `to`.
std::u16string WithPointerId(std::u16string text, const std::u16string& from, const std::u16string& to) {
  const std::u16string attribute = u" id=\"" + from + u"\"";
  const size_t at = text.find(attribute);
  if (at != std::u16string::npos) text.replace(at, attribute.size(), u" id=\"" + to + u"\"");
  return text;
}

TEST(SharedPointerTest, AnIdIsHeldByPlainOrBySharedPointersOfOneClassOnly) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  Holders saved;
  saved.first.Reset(KSNewObject<BigLeaf>(heap));
  saved.first->value = 1;
  saved.plain = KSNewObject<Leaf>(heap);
  saved.last.Reset(KSNewObject<Leaf>(heap));
  saved.big.Reset(KSNewObject<BigLeaf>(heap));
  const std::u16string text = Units(SaveDocument(saved, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes);
  // Ids: first 1, the big leaf's null child 2, plain 3, last 4, big 5.
  ASSERT_NE(text.find(u"<pointer type=\"SzBigLeaf\" id=\"5\""), std::u16string::npos) << Narrow(text);

  const struct {
    const char* what;
    const char16_t* from;
    const char16_t* to;
    int32_t code;
  } cases[] = {
      {"a second shared pointer of the class shares the block", u"4", u"1", KSSZ::KS_SERIALIZE_OK},
      {"a plain pointer to a shared object", u"3", u"1", KSSZ::KS_SERIALIZE_ERROR_OBJECT},
      {"a shared pointer to a plain pointer's object", u"4", u"3", KSSZ::KS_SERIALIZE_ERROR_OBJECT},
      {"a shared pointer of another class, even a derived one", u"5", u"1", KSSZ::KS_SERIALIZE_ERROR_OBJECT},
  };
  for (const auto& c : cases) {
    Holders loaded;
    const LoadResult result = LoadDocument(Encode(WithPointerId(text, c.from, c.to), XmlEncoding::kLittle), loaded,
                                           KSSZ::KS_SERIALIZE_FORMAT_XML);
    EXPECT_EQ(result.code, c.code) << c.what << ": " << Narrow(result.diagnostic);
    if (c.code == KSSZ::KS_SERIALIZE_OK) {
      ASSERT_TRUE(loaded.first) << c.what;
      EXPECT_EQ(loaded.last.Get(), loaded.first.Get()) << c.what;
      EXPECT_EQ(loaded.first.GetUseCount(), 2) << c.what;
      EXPECT_NE(dynamic_cast<BigLeaf*>(loaded.first.Get()), nullptr) << c.what;
    }
  }
}

TEST(SharedPointerTest, PointerElementsNamedKSSharedPtrLoadIntoSharedMembers) {
  Pool saved;
  FillPool(saved, KSGetRuntimeHeapAllocator());
  std::u16string text = Units(SaveDocument(saved, KSSZ::KS_SERIALIZE_FORMAT_XML).bytes);
  for (const auto& [from, to] :
       {std::pair<std::u16string, std::u16string>{u"<pointer ", u"<KSSharedPtr "}, {u"</pointer>", u"</KSSharedPtr>"}})
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to);
  Pool loaded;
  const LoadResult result = LoadDocument(Encode(text, XmlEncoding::kLittle), loaded, KSSZ::KS_SERIALIZE_FORMAT_XML);
  ASSERT_EQ(result.code, KSSZ::KS_SERIALIZE_OK) << Narrow(result.diagnostic);
  EXPECT_EQ(loaded.notes[1].Get(), loaded.first.Get());
  EXPECT_EQ(loaded.first.GetUseCount(), 3);
}

} // namespace

} // namespace shared_pointer_test

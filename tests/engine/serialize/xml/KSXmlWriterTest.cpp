// The XML text writer and the XML archive saver: the exact text of small
// documents, escapes, start-tag closing rules, misuse, and a writer that
// refuses bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/runtime/stream/KSEndianOutputStreamWriter.h"
#include "engine/runtime/stream/KSMemoryOutputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "engine/serialize/frame/KSArchiveElements.h"
#include "engine/serialize/xml/KSXMLSerializer.h"
#include "engine/serialize/xml/KSXmlArchiveSaver.h"
#include "engine/serialize/xml/KSXmlWriter.h"
#include "tests/support/serialize/BinaryDocument.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace xml_writer_test {

namespace xmltest {

struct Foo : KSSZ::KSSerializable {
  int32_t number = 5;
  KSTX::KSWString text{u"a<b"};

  KSRF::KSRuntimeClass* GetRuntimeClass() const override { return KSRF::KSRuntimeClassImpl<Foo>::GetInstance(); }
  int32_t* GetVersion(int32_t* version) const override {
    *version = 1;
    return version;
  }
  void Save(KSSZ::KSOArchive& a, int32_t) override {
    KSSZ::SaveValue(a, number);
    KSSZ::SaveValue(a, text);
  }
  void Load(KSSZ::KSIArchive& a, int32_t) override {
    KSSZ::LoadValue(a, number);
    KSSZ::LoadValue(a, text);
  }
};

} // namespace xmltest

KS_RUNTIME_CLASS(xmltest::Foo, "Foo");

namespace {

std::u16string Units(const sztest::Bytes& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return text;
}

std::string Narrow(const std::u16string& text) { return sztest::Printable(text.data(), text.size()); }

// A stream that takes only so many bytes.
class ShortWriter : public KSIO::KSWriter {
public:
  explicit ShortWriter(uint64_t room) : room_(room) {}
  uint64_t WriteBytes(const void*, uint64_t size) override {
    const uint64_t taken = size < room_ ? size : room_;
    room_ -= taken;
    return taken;
  }
  void Flush() override {}
  void Close() override {}
  bool IsOpen() override { return true; }

private:
  uint64_t room_;
};

class WriterTest : public ::testing::Test {
protected:
  std::u16string Text() {
    const auto* data = static_cast<const uint8_t*>(stream_.GetData());
    return data ? Units(sztest::Bytes(data, data + stream_.Tell())) : std::u16string();
  }

  KSIO::KSMemoryOutputStream stream_{KSGetRuntimeHeapAllocator(), 256};
  KSIO::KSEndianOutputStreamWriter output_{&stream_, KSIO::KS_BYTE_ORDER_HOST};
  KSUT::KSXmlWriter writer_{&output_, KSGetRuntimeHeapAllocator()};
};

TEST(KSXmlArchiveSaverTest, AClassWithANumberAndAStringIsWrittenByteForByte) {
  xmltest::Foo foo;
  const sztest::SaveResult saved = sztest::SaveDocument(foo, KSSZ::KS_SERIALIZE_FORMAT_XML);
  ASSERT_EQ(saved.code, KSSZ::KS_SERIALIZE_OK);
  const std::u16string expected = u"<xml>\r\n"
                                  u"  <document type=\"ks2_serialize\">\r\n"
                                  u"    <Foo version=\"1\">\r\n"
                                  u"      <ks_int32 value=\"5\" />\r\n"
                                  u"      <KSString value=\"a&lt;b\" />\r\n"
                                  u"    </Foo>\r\n"
                                  u"  </document>\r\n"
                                  u"</xml>\r\n";
  ASSERT_EQ(saved.bytes.size(), expected.size() * 2);
  EXPECT_EQ(saved.bytes[0], '<');
  EXPECT_EQ(saved.bytes[1], 0);
  EXPECT_EQ(Narrow(Units(saved.bytes)), Narrow(expected));
}

TEST_F(WriterTest, StartTagsCloseWhenContentOrTheNextElementBegins) {
  writer_.SetLineEnds(true);
  writer_.SetIndent(12);
  EXPECT_TRUE(writer_.OpenElement(u"a"));
  EXPECT_TRUE(writer_.WriteAttribute(u"n", int32_t{-3}));
  EXPECT_TRUE(writer_.WriteAttribute(u"f", 0.1f));
  EXPECT_TRUE(writer_.WriteAttribute(u"s", "x&y"));
  EXPECT_TRUE(writer_.WriteFormattedAttribute(u"raw", u"<%d>", int32_t{7}));
  EXPECT_TRUE(writer_.OpenElement(u"b"));
  EXPECT_TRUE(writer_.WriteText(u"'q\""));
  EXPECT_FALSE(writer_.WriteAttribute(u"late", u"v"));
  EXPECT_TRUE(writer_.CloseElement());
  EXPECT_TRUE(writer_.WriteComment(u"c"));
  EXPECT_TRUE(writer_.WriteElement(u"i", int32_t{42}));
  EXPECT_TRUE(writer_.BeginComment(true));
  EXPECT_TRUE(writer_.WriteFormattedText(u"%d<", int32_t{1}));
  EXPECT_TRUE(writer_.EndComment());
  EXPECT_TRUE(writer_.CloseElement());
  EXPECT_FALSE(writer_.CloseElement());
  EXPECT_EQ(writer_.GetLastName(), u"a");
  const std::u16string eight = u"        ";
  EXPECT_EQ(Narrow(Text()), Narrow(u"<a n=\"-3\" f=\"0.100000\" s=\"x&amp;y\" raw=\"<7>\">\r\n" + eight +
                                   u"<b>&apos;q&quot;" + eight + u"</b>\r\n" + eight + u"<!-- c -->\r\n" + eight +
                                   u"<i>42" + eight + u"</i>\r\n<!-- 1< --></a>\r\n"));
}

TEST_F(WriterTest, WithoutLineEndsEverythingStaysOnOneLine) {
  EXPECT_TRUE(writer_.OpenElement(u"r"));
  EXPECT_TRUE(writer_.OpenElement(u"e"));
  EXPECT_TRUE(writer_.CloseElement());
  EXPECT_TRUE(writer_.WriteElement(u"t", "8bit"));
  EXPECT_TRUE(writer_.CloseElement());
  EXPECT_EQ(Narrow(Text()), "<r><e /><t>8bit</t></r>");
}

TEST(KSXmlWriterShortTest, AWriteThatTakesFewerBytesFails) {
  ShortWriter output(5);
  KSUT::KSXmlWriter writer(&output, KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(writer.OpenElement(u"a"));
  EXPECT_FALSE(writer.OpenElement(u"b"));
}

class SaverTest : public ::testing::Test {
protected:
  std::u16string Run(void (*steps)(KSSZD::KSXmlArchiveSaver&)) {
    KSIO::KSMemoryOutputStream stream(KSGetRuntimeHeapAllocator(), 256);
    KSIO::KSEndianOutputStreamWriter output(&stream, KSIO::KS_BYTE_ORDER_HOST);
    KSSZD::KSXMLSerializer serializer(nullptr, &output, KSGetRuntimeHeapAllocator());
    KSSZD::KSXmlArchiveSaver saver(&output, &serializer, KSGetRuntimeHeapAllocator());
    steps(saver);
    const auto* data = static_cast<const uint8_t*>(stream.GetData());
    return data ? Units(sztest::Bytes(data, data + stream.Tell())) : std::u16string();
  }
};

TEST_F(SaverTest, ValuesNamesAndBuffersTakeTheirTextForms) {
  const struct {
    void (*steps)(KSSZD::KSXmlArchiveSaver&);
    const char16_t* text;
  } cases[] = {
      {[](KSSZD::KSXmlArchiveSaver& s) {
         s.BeginElement(u"A<B&C>");
         s.EndElement(u"");
       },
       u"<A.lt;B.amp;C.gt; />\r\n"},
      {[](KSSZD::KSXmlArchiveSaver& s) {
         const uint8_t bytes[] = {0x00, 0x9F, 0xA0};
         s.SaveBuffer(bytes, 3);
       },
       u"<buffer value=\"009fa0\" />\r\n"},
      {[](KSSZD::KSXmlArchiveSaver& s) {
         const float f = 0.1f;
         const uint32_t u = 4294967295u;
         const uint64_t big = 18446744073709551615ull;
         const int8_t small = -128;
         const char c = static_cast<char>(0xFF);
         const char16_t w = 0xFFFF;
         const bool b = true;
         const double d = -2.5;
         s.Save(&f);
         s.Save(&u);
         s.Save(&big);
         s.Save(&small);
         s.Save(&c);
         s.Save(&w);
         s.Save(&b);
         s.Save(&d);
       },
       u"<ks_float32 value=\"0.100000\" />\r\n<ks_uint32 value=\"-1\" />\r\n<ks_uint64 value=\"-1\" />\r\n"
       u"<ks_int8 value=\"-128\" />\r\n<ks_char value=\"-1\" />\r\n<ks_wchar value=\"65535\" />\r\n"
       u"<bool value=\"1\" />\r\n<ks_float64 value=\"-2.500000\" />\r\n"},
      {[](KSSZD::KSXmlArchiveSaver& s) {
         s.SavePointer(u"T<int>", 4);
         s.SaveWideString(u"KSString", u"<&'\"x", 4);
         s.EndElement(u"");
         s.SaveString(u"KSString", "ab", 2);
         s.EndElement(u"");
         s.EndElement(u"");
         s.SavePointerRef(u"T", 4);
         s.EndElement(u"");
         s.SaveSize(u"KSVector", 0x100000002ull);
         s.EndElement(u"");
       },
       u"<pointer type=\"T.lt;int.gt;\" id=\"4\">\r\n  <KSString value=\"&lt;&amp;&apos;&quot;\" />\r\n"
       u"  <KSString value=\"ab\" />\r\n</pointer>\r\n<pointer type=\"T\" ref_id=\"4\" />\r\n"
       u"<KSVector size=\"2\" />\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Narrow(Run(c.steps)), Narrow(c.text));
}

TEST(KSXmlArchiveSaverFailureTest, ARefusedWriteIsErrorFourWithTheElementCounter) {
  xmltest::Foo foo;
  for (uint64_t room : {uint64_t{0}, uint64_t{100}, uint64_t{150}}) {
    ShortWriter output(room);
    KSSZ::KSSerializer* serializer =
        KSSZ::KSCreateSaveSerializer(KSSZ::KS_SERIALIZE_FORMAT_XML, &output, KSGetRuntimeHeapAllocator());
    ASSERT_NE(serializer, nullptr);
    EXPECT_EQ(serializer->GetFormat(), KSSZ::KS_SERIALIZE_FORMAT_XML);
    EXPECT_EQ(serializer->Serialize(&foo), KSSZ::KS_SERIALIZE_ERROR_WRITE) << room;
    const std::u16string diagnostic = serializer->GetLastDiagnostic();
    EXPECT_EQ(diagnostic.rfind(u"Line: ", 0), 0u) << Narrow(diagnostic);
    EXPECT_NE(diagnostic.find(u"  ValueType: "), std::u16string::npos);
    KSSZ::KSDestroySerializer(serializer);
  }
}

} // namespace

} // namespace xml_writer_test

// The engine XML parser over a typed reader: event translation, the result
// codes and the error text that ends a parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/serialize/xml/KSXmlParser.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace {

using namespace sztest;

class EngineLog : public KSUT::KSSaxEventListener {
public:
  std::string log;
  int32_t startDocumentResult = 0;
  int32_t endDocumentResult = 0;
  int32_t startElementResult = 0;

  int32_t OnStartDocument() override { return Add("begin", startDocumentResult); }
  int32_t OnEndDocument() override { return Add("end", endDocumentResult); }
  int32_t OnStartElement(const char16_t* name, int32_t length, const KSUT::KSXmlAttribute* attributes,
                         int32_t count) override {
    std::string entry = "start(" + Printable(name, static_cast<uint64_t>(length));
    for (int32_t i = 0; i < count; ++i) {
      entry += " " + Printable(attributes[i].name, static_cast<uint64_t>(attributes[i].nameLength)) + "=" +
               Printable(attributes[i].value, static_cast<uint64_t>(attributes[i].valueLength));
    }
    return Add(entry + ")", startElementResult);
  }
  int32_t OnCharacters(const char16_t* text, int32_t length, bool more) override {
    return Add(std::string(more ? "text+(" : "text(") + Printable(text, static_cast<uint64_t>(length)) + ")", 0);
  }
  int32_t OnEndElement(const char16_t* name, int32_t length) override {
    return Add("close(" + Printable(name, static_cast<uint64_t>(length)) + ")", 0);
  }
  int32_t OnStartCDATA() override { return Add("cdata{", 0); }
  int32_t OnCDATA(const char16_t* text, int32_t length, bool) override {
    return Add("cdata(" + Printable(text, static_cast<uint64_t>(length)) + ")", 0);
  }
  int32_t OnEndCDATA() override { return Add("}cdata", 0); }
  void OnError(int32_t code, const char* message) override {
    Add("error(" + std::to_string(code) + " " + message + ")", 0);
  }

private:
  int32_t Add(const std::string& entry, int32_t result) {
    if (!log.empty()) log += ' ';
    log += entry;
    return result;
  }
};

struct ParseRun {
  int32_t result;
  std::string log;
};

ParseRun ParseDocument(const std::u16string& text, EngineLog& listener) {
  const std::vector<uint8_t> bytes = Encode(text, XmlEncoding::kLittle);
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSUT::KSXmlParser parser(&reader);
  EXPECT_EQ(parser.GetResult(), KSUT::KSXmlParser::kResultOther);
  parser.SetListener(&listener);
  const int32_t result = parser.Parse();
  EXPECT_EQ(parser.GetResult(), result);
  return {result, listener.log};
}

TEST(KSXmlParserTest, EventsAreTranslatedAndAnEmptyElementOpensAndCloses) {
  EngineLog listener;
  const ParseRun run =
      ParseDocument(u"<?xml version=\"1.0\"?><a k='v' j=\"w\"/><!--c--><b>t<![CDATA[<]]></b>", listener);
  EXPECT_EQ(run.result, KSUT::KSXmlParser::kResultOk);
  EXPECT_EQ(run.log, "begin start(a k=v j=w) close(a) start(b) text(t) cdata{ cdata(<) }cdata close(b) end");
}

TEST(KSXmlParserTest, TheFirstErrorEndsTheParseWithItsCodeAndLine) {
  const struct {
    const char16_t* document;
    int32_t result;
    const char* log;
  } cases[] = {
      {u"<a>\r\n<1/><b/>", KSUT::KSXmlParser::kResultSyntax,
       "begin start(a) error(-65536 Names must start with an alphabetic character or '_' or ':'. line(2))"},
      {u"<a><!-- never closed", KSUT::KSXmlParser::kResultOther,
       "begin start(a) error(-65533 invalid eof. expected '-->' line(1))"},
      {u"<r>\n\n<b/>tail", KSUT::KSXmlParser::kResultOther,
       "begin start(r) start(b) close(b) error(-65533 unexpected EOF. expected '<'. line(3))"},
  };
  for (const auto& c : cases) {
    EngineLog listener;
    const ParseRun run = ParseDocument(c.document, listener);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.log, c.log);
  }
}

TEST(KSXmlParserTest, AListenerStopsTheParseWithItsOwnCode) {
  EngineLog stopAtElement;
  stopAtElement.startElementResult = KSUT::KSSaxEventListener::kStop;
  ParseRun run = ParseDocument(u"<a/><b/>", stopAtElement);
  EXPECT_EQ(run.result, KSUT::KSSaxEventListener::kStop);
  EXPECT_EQ(run.log, "begin start(a)");

  // Any other code from an element event is stored but does not stop.
  EngineLog goOn;
  goOn.startElementResult = 5;
  run = ParseDocument(u"<a/><b/>", goOn);
  EXPECT_EQ(run.result, KSUT::KSXmlParser::kResultOk);
  EXPECT_EQ(run.log, "begin start(a) close(a) start(b) close(b) end");

  EngineLog refuseStart;
  refuseStart.startDocumentResult = 7;
  run = ParseDocument(u"<a/>", refuseStart);
  EXPECT_EQ(run.result, 7);
  EXPECT_EQ(run.log, "begin");

  EngineLog refuseEnd;
  refuseEnd.endDocumentResult = 9;
  run = ParseDocument(u"<a/>", refuseEnd);
  EXPECT_EQ(run.result, 9);
}

TEST(KSXmlParserTest, WithoutAListenerNothingIsRead) {
  const std::vector<uint8_t> bytes = Encode(u"<a/>", XmlEncoding::kLittle);
  KSIO::KSMemoryInputStream stream(bytes.data(), bytes.size());
  KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_HOST);
  KSUT::KSXmlParser parser(&reader);
  EXPECT_EQ(parser.Parse(), KSUT::KSXmlParser::kResultNoListener);
  EXPECT_EQ(stream.Tell(), 0u);
}

} // namespace

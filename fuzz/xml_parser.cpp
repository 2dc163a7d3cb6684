// Feeds the input to the XML tokenizer twice: with a listener that goes on
// after every error (so every recovery path runs) and through the engine
// parser, which ends at the first error. Stops the process when a promise
// breaks: a span outside the token buffer's size, more than 32 attributes,
// or an engine result other than the documented codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/runtime/stream/KSEndianInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/serialize/xml/KSXmlParser.h"
#include "tests/support/serialize/XmlEventLog.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "xml parser promise broken: %s\n", what);
  std::abort();
}

volatile uint32_t g_sink;

void Touch(KSUTD::SdSpan span) {
  if (span.length > KSUTD::SdXml2::kTokenSize) Fail("span longer than the token buffer");
  for (uint64_t i = 0; i < span.length; ++i)
    g_sink = g_sink + span.text[i];
}

class CheckingListener : public KSUTD::SdSAXListenerBase {
public:
  bool OnXmlDeclaration(KSUTD::SdSpan version, KSUTD::SdSpan encoding) override {
    Touch(version);
    Touch(encoding);
    return true;
  }
  bool OnStartElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* a, int32_t count) override {
    return Tag(name, a, count);
  }
  bool OnEmptyElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* a, int32_t count) override {
    return Tag(name, a, count);
  }
  bool OnEndElement(KSUTD::SdSpan name) override { return Touch(name), true; }
  bool OnCharacters(KSUTD::SdSpan text, bool) override { return Touch(text), true; }
  bool OnComment(KSUTD::SdSpan text, bool) override { return Touch(text), true; }
  bool OnCDATA(KSUTD::SdSpan text, bool) override { return Touch(text), true; }

private:
  static bool Tag(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) {
    if (count < 0 || count > KSUTD::SdXml2::kMaxAttributes) Fail("attribute count");
    Touch(name);
    for (int32_t i = 0; i < count; ++i) {
      Touch(attributes[i].name);
      Touch(attributes[i].value);
    }
    return true;
  }
};

class EngineListener : public KSUT::KSSaxEventListener {
public:
  int32_t OnStartDocument() override { return 0; }
  int32_t OnEndDocument() override { return 0; }
  int32_t OnStartElement(const char16_t*, int32_t length, const KSUT::KSXmlAttribute*, int32_t count) override {
    if (length < 0 || count < 0 || count > KSUTD::SdXml2::kMaxAttributes) Fail("engine element");
    return 0;
  }
  int32_t OnCharacters(const char16_t*, int32_t length, bool) override { return length < 0 ? Fail("text"), 0 : 0; }
  int32_t OnEndElement(const char16_t*, int32_t) override { return 0; }
  int32_t OnStartCDATA() override { return 0; }
  int32_t OnCDATA(const char16_t*, int32_t, bool) override { return 0; }
  int32_t OnEndCDATA() override { return 0; }
  void OnError(int32_t, const char* message) override {
    if (message == nullptr) Fail("error without text");
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (int32_t piece : {4096, 3}) {
    sztest::PieceReader reader(bytes, piece);
    CheckingListener listener;
    auto tokenizer = std::make_unique<KSUTD::SdXml2>();
    tokenizer->SetReader(&reader);
    tokenizer->SetListener(&listener);
    tokenizer->Parse();
  }
  KSIO::KSMemoryInputStream stream(data, size);
  KSIO::KSEndianInputStreamReader reader(&stream, KSIO::KS_BYTE_ORDER_HOST);
  EngineListener listener;
  auto parser = std::make_unique<KSUT::KSXmlParser>(&reader);
  parser->SetListener(&listener);
  const int32_t result = parser->Parse();
  if (result != KSUT::KSXmlParser::kResultOk && result != KSUT::KSXmlParser::kResultSyntax &&
      result != KSUT::KSXmlParser::kResultOther)
    Fail("result code");
  return 0;
}

// The engine's XML parser: reader adapter, event translation and result codes.
#include "engine/serialize/xml/KSXmlParser.h"

#include "engine/runtime/stream/KSReader.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/text/KSFormatString.h"

namespace KSUT {

namespace {

int32_t Narrow(uint64_t length) { return static_cast<int32_t>(length); }

} // namespace

int32_t KSXmlParser::KSSdMemoryStreamReader::Read(void* buffer, int32_t count) {
  return reader_->ReadBytes(buffer, static_cast<uint64_t>(count));
}

bool KSXmlParser::KSSdSimpleListener::Store(int32_t result) {
  parser_->result_ = result;
  return result != KSSaxEventListener::kStop;
}

bool KSXmlParser::KSSdSimpleListener::OnStartDocument(void*) {
  const int32_t result = listener_->OnStartDocument();
  if (result == 0) return true;
  parser_->result_ = result;
  return false;
}

bool KSXmlParser::KSSdSimpleListener::OnEndDocument() {
  const int32_t result = listener_->OnEndDocument();
  if (result == 0) return true;
  parser_->result_ = result;
  return false;
}

bool KSXmlParser::KSSdSimpleListener::OnStartElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes,
                                                     int32_t count) {
  KSXmlAttribute converted[KSUTD::SdXml2::kMaxAttributes];
  if (count > KSUTD::SdXml2::kMaxAttributes) count = KSUTD::SdXml2::kMaxAttributes;
  for (int32_t i = 0; i < count; ++i) {
    converted[i] = {attributes[i].name.text, Narrow(attributes[i].name.length), attributes[i].value.text,
                    Narrow(attributes[i].value.length)};
  }
  return Store(listener_->OnStartElement(name.text, Narrow(name.length), converted, count));
}

bool KSXmlParser::KSSdSimpleListener::OnCharacters(KSUTD::SdSpan text, bool more) {
  return Store(listener_->OnCharacters(text.text, Narrow(text.length), more));
}

bool KSXmlParser::KSSdSimpleListener::OnEndElement(KSUTD::SdSpan name) {
  return Store(listener_->OnEndElement(name.text, Narrow(name.length)));
}

bool KSXmlParser::KSSdSimpleListener::OnEmptyElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes,
                                                     int32_t count) {
  return OnStartElement(name, attributes, count) && OnEndElement(name);
}

bool KSXmlParser::KSSdSimpleListener::OnStartCDATA() { return Store(listener_->OnStartCDATA()); }

bool KSXmlParser::KSSdSimpleListener::OnCDATA(KSUTD::SdSpan text, bool more) {
  return Store(listener_->OnCDATA(text.text, Narrow(text.length), more));
}

bool KSXmlParser::KSSdSimpleListener::OnEndCDATA() { return Store(listener_->OnEndCDATA()); }

bool KSXmlParser::KSSdSimpleListener::OnError(uint32_t code, uint64_t line, uint64_t, const char* message) {
  KSTX::KSString text;
  KSFormatToString(text, "%s line(%d)", message, static_cast<int32_t>(line));
  int32_t mapped = kResultOk;
  if (code == KSUTD::SdXml2::kErrorSyntax) {
    mapped = kResultSyntax;
  } else if (code != 0) {
    mapped = kResultOther;
  }
  parser_->result_ = mapped;
  listener_->OnError(mapped, text.c_str());
  return false;
}

int32_t KSXmlParser::Parse() {
  if (listener_ == nullptr) {
    result_ = kResultNoListener;
    return result_;
  }
  adapter_ = KSSdSimpleListener(this, listener_);
  tokenizer_.SetReader(&source_);
  tokenizer_.SetListener(&adapter_);
  return ParseAgain();
}

int32_t KSXmlParser::ParseAgain() {
  if (tokenizer_.Parse()) result_ = kResultOk;
  return result_;
}

} // namespace KSUT

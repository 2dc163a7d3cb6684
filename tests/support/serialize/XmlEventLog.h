#pragma once
// Test helpers for the XML parser: byte sources that hand out a document in
// pieces of a chosen size, a tokenizer listener that writes every event into
// one log line, and document encoders for the three input encodings.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialize/xml/SdXml2.h"

namespace sztest {

class PieceReader : public KSUTD::SdReaderBase {
public:
  PieceReader(std::vector<uint8_t> bytes, int32_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  int32_t Read(void* buffer, int32_t count) override {
    const size_t left = bytes_.size() - offset_;
    if (left == 0) return -1;
    size_t take = static_cast<size_t>(count < piece_ ? count : piece_);
    if (take > left) take = left;
    std::memcpy(buffer, bytes_.data() + offset_, take);
    offset_ += take;
    return static_cast<int32_t>(take);
  }

private:
  std::vector<uint8_t> bytes_;
  int32_t piece_;
  size_t offset_ = 0;
};

inline std::string Printable(const char16_t* text, uint64_t length) {
  std::string out;
  for (uint64_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

inline std::string Printable(KSUTD::SdSpan span) { return Printable(span.text, span.length); }

// Logs "name(...)" entries separated by spaces; errors carry code, line and column.
class LogListener : public KSUTD::SdSAXListenerBase {
public:
  std::string log;
  bool continueAfterError = true;
  int errors = 0;

  bool OnStartDocument(void*) override { return Add("begin"); }
  bool OnEndDocument() override { return Add("end"); }
  bool OnXmlDeclaration(KSUTD::SdSpan version, KSUTD::SdSpan encoding) override {
    return Add("decl(" + Printable(version) + "," + Printable(encoding) + ")");
  }
  bool OnStartElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) override {
    return Add("start(" + Tag(name, attributes, count) + ")");
  }
  bool OnEmptyElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) override {
    return Add("empty(" + Tag(name, attributes, count) + ")");
  }
  bool OnEndElement(KSUTD::SdSpan name) override { return Add("close(" + Printable(name) + ")"); }
  bool OnCharacters(KSUTD::SdSpan text, bool more) override { return Add(Text("text", text, more)); }
  bool OnComment(KSUTD::SdSpan text, bool more) override { return Add(Text("comment", text, more)); }
  bool OnStartCDATA() override { return Add("cdata{"); }
  bool OnCDATA(KSUTD::SdSpan text, bool more) override { return Add(Text("cdata", text, more)); }
  bool OnEndCDATA() override { return Add("}cdata"); }
  bool OnError(uint32_t code, uint64_t line, uint64_t column, const char* message) override {
    ++errors;
    char head[64];
    std::snprintf(head, sizeof head, "error(%x@%llu:%llu ", code, static_cast<unsigned long long>(line),
                  static_cast<unsigned long long>(column));
    Add(head + std::string(message) + ")");
    return continueAfterError;
  }

private:
  bool Add(const std::string& entry) {
    if (!log.empty()) log += ' ';
    log += entry;
    return true;
  }
  static std::string Tag(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) {
    std::string out = Printable(name);
    for (int32_t i = 0; i < count; ++i) {
      out += " " + Printable(attributes[i].name) + "=" + Printable(attributes[i].value);
    }
    return out;
  }
  static std::string Text(const char* kind, KSUTD::SdSpan text, bool more) {
    return std::string(kind) + (more ? "+" : "") + "(" + Printable(text) + ")";
  }
};

enum class XmlEncoding { k8Bit, kLittle, kLittleMarked, kBig, kBigMarked };

inline std::vector<uint8_t> Encode(const std::u16string& text, XmlEncoding encoding) {
  std::vector<uint8_t> bytes;
  if (encoding == XmlEncoding::k8Bit) {
    for (char16_t c : text)
      bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
  }
  const bool big = encoding == XmlEncoding::kBig || encoding == XmlEncoding::kBigMarked;
  std::u16string units = text;
  if (encoding == XmlEncoding::kLittleMarked || encoding == XmlEncoding::kBigMarked) units.insert(0, 1, u'\xFEFF');
  for (char16_t c : units) {
    const uint8_t low = static_cast<uint8_t>(c & 0xFF);
    const uint8_t high = static_cast<uint8_t>(c >> 8);
    bytes.push_back(big ? high : low);
    bytes.push_back(big ? low : high);
  }
  return bytes;
}

inline std::string Tokenize(const std::vector<uint8_t>& bytes, int32_t piece = 4096, bool continueAfterError = true) {
  PieceReader reader(bytes, piece);
  LogListener listener;
  listener.continueAfterError = continueAfterError;
  auto parser = std::make_unique<KSUTD::SdXml2>();
  parser->SetReader(&reader);
  parser->SetListener(&listener);
  const bool finished = parser->Parse();
  return listener.log + (finished ? " =ok" : " =fail");
}

inline std::string Tokenize(const std::u16string& text, XmlEncoding encoding = XmlEncoding::k8Bit) {
  return Tokenize(Encode(text, encoding));
}

} // namespace sztest

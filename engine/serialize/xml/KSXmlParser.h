#pragma once
// The engine's XML parser: the tokenizer fed from a typed reader, its events
// translated for an engine listener, the first error ending the parse with
// one result code. Used by the XML archive loader on a thread of its own.
#include <cstdint>

#include "engine/serialize/xml/SdXml2.h"

namespace KSIO {
class KSReader;
}

namespace KSUT {

struct KSXmlAttribute {
  const char16_t* name;
  int32_t nameLength;
  const char16_t* value;
  int32_t valueLength;
};

// Every event answers 0 to go on; kStop from any event but the document ones
// ends the parse, and the document events end it with any other value.
class KSSaxEventListener {
public:
  static constexpr int32_t kStop = -65534;

  virtual ~KSSaxEventListener() = default;
  virtual int32_t OnStartDocument() = 0;
  virtual int32_t OnEndDocument() = 0;
  virtual int32_t OnStartElement(const char16_t* name, int32_t length, const KSXmlAttribute* attributes,
                                 int32_t count) = 0;
  virtual int32_t OnCharacters(const char16_t* text, int32_t length, bool more) = 0;
  virtual int32_t OnEndElement(const char16_t* name, int32_t length) = 0;
  virtual int32_t OnStartCDATA() = 0;
  virtual int32_t OnCDATA(const char16_t* text, int32_t length, bool more) = 0;
  virtual int32_t OnEndCDATA() = 0;
  virtual void OnError(int32_t code, const char* message) = 0;
};

class KSXmlParser {
public:
  static constexpr int32_t kResultOk = 0;
  static constexpr int32_t kResultNoListener = -65535;
  static constexpr int32_t kResultSyntax = -65536;
  static constexpr int32_t kResultOther = -65533;

  class KSSdMemoryStreamReader : public KSUTD::SdReaderBase {
  public:
    explicit KSSdMemoryStreamReader(KSIO::KSReader* reader) : reader_(reader) {}
    int32_t Read(void* buffer, int32_t count) override;

  private:
    KSIO::KSReader* reader_;
  };

  class KSSdSimpleListener : public KSUTD::SdSAXListenerBase {
  public:
    KSSdSimpleListener(KSXmlParser* parser, KSSaxEventListener* listener) : parser_(parser), listener_(listener) {}
    bool OnStartDocument(void* context) override;
    bool OnEndDocument() override;
    bool OnStartElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) override;
    bool OnCharacters(KSUTD::SdSpan text, bool more) override;
    bool OnEndElement(KSUTD::SdSpan name) override;
    bool OnEmptyElement(KSUTD::SdSpan name, const KSUTD::SdAttribute* attributes, int32_t count) override;
    bool OnStartCDATA() override;
    bool OnCDATA(KSUTD::SdSpan text, bool more) override;
    bool OnEndCDATA() override;
    bool OnError(uint32_t code, uint64_t line, uint64_t column, const char* message) override;

  private:
    bool Store(int32_t result);

    KSXmlParser* parser_;
    KSSaxEventListener* listener_;
  };

  explicit KSXmlParser(KSIO::KSReader* reader) : reader_(reader), source_(reader) {}
  KSXmlParser(const KSXmlParser&) = delete;
  KSXmlParser& operator=(const KSXmlParser&) = delete;

  void SetListener(KSSaxEventListener* listener) { listener_ = listener; }
  int32_t Parse();
  // Runs the tokenizer again with the reader and listener set by Parse.
  int32_t ParseAgain();
  int32_t GetResult() const { return result_; }

private:
  KSIO::KSReader* reader_;
  KSSaxEventListener* listener_ = nullptr;
  int32_t result_ = kResultOther;
  // The adapters live with the parser, so the tokenizer never keeps a
  // pointer to a frame that has returned.
  KSSdMemoryStreamReader source_;
  KSSdSimpleListener adapter_{this, nullptr};
  KSUTD::SdXml2 tokenizer_;
};

} // namespace KSUT

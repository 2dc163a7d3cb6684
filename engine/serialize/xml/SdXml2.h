#pragma once
// The XML tokenizer: pulls a document in 2048-byte pieces from a byte source,
// detects its encoding (16-bit either byte order, or 8-bit taken byte by
// byte), and reports tags, texts, comments and CDATA sections to an event
// interface. It allocates nothing: every name, value and text is collected in
// a fixed token buffer, so long texts arrive in parts and names are bounded.
// It keeps no element stack and does not check that end tags match.
#include <cstdint>

namespace KSUTD {

// A run of collected code units, valid only during the event that gets it.
struct SdSpan {
  const char16_t* text;
  uint64_t length;
};

struct SdAttribute {
  SdSpan name;
  SdSpan value;
};

class SdReaderBase {
public:
  virtual ~SdReaderBase() = default;
  // Answers the bytes delivered; 0 or -1 means the input has ended.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
};

// Every event answers whether the tokenizer may go on.
class SdSAXListenerBase {
public:
  virtual ~SdSAXListenerBase() = default;
  virtual bool OnStartDocument(void* context);
  virtual bool OnEndDocument();
  virtual bool OnXmlDeclaration(SdSpan version, SdSpan encoding);
  virtual bool OnStartElement(SdSpan name, const SdAttribute* attributes, int32_t count);
  virtual bool OnCharacters(SdSpan text, bool more);
  virtual bool OnEndElement(SdSpan name);
  virtual bool OnEmptyElement(SdSpan name, const SdAttribute* attributes, int32_t count);
  virtual bool OnComment(SdSpan text, bool more);
  virtual bool OnStartCDATA();
  virtual bool OnCDATA(SdSpan text, bool more);
  virtual bool OnEndCDATA();
  virtual bool OnError(uint32_t code, uint64_t line, uint64_t column, const char* message);
};

class SdXml2 {
public:
  static constexpr int32_t kRawSize = 2048;
  static constexpr int32_t kTokenSize = 2048;
  static constexpr int32_t kMaxAttributes = 32;

  static constexpr uint32_t kErrorEndOfInput = 0x80000003u;
  static constexpr uint32_t kErrorSyntax = 0x80000004u;
  static constexpr uint32_t kErrorEncoding = 0x80000005u;

  SdXml2() = default;
  SdXml2(const SdXml2&) = delete;
  SdXml2& operator=(const SdXml2&) = delete;

  void SetReader(SdReaderBase* reader) { reader_ = reader; }
  void SetListener(SdSAXListenerBase* listener) { listener_ = listener; }

  // True when the whole document was read and every event allowed going on.
  bool Parse(void* context = nullptr);

private:
  enum State : int32_t { kMarkup = 0, kCharacters = 1, kCData = 2, kComment = 3 };
  struct Position {
    uint64_t line;
    uint64_t column;
  };

  bool Refill(int32_t minimum);
  bool DetectEncoding();
  bool Ensure();
  char16_t Current() const;
  void Pass();
  bool Advance(int32_t count);
  bool SkipTo(char16_t stop);
  bool SkipToAny(const char16_t* stops);
  void SkipWhitespace();
  bool ReadUntilAny(const char16_t* stops, bool mayFlush);
  bool ReadUntil(char16_t stop, bool mayFlush);
  bool Append(char16_t unit, bool mayFlush);
  bool DecodeReference(bool mayFlush);
  bool Match(const char* keyword);
  void Flush(bool more);
  void EmptyToken() { tokenLength_ = 0; }
  SdSpan Span(int32_t start, int32_t end) const;
  Position Here() const { return {line_, column_}; }
  void Restore(Position at);

  void Report(bool result) { continue_ = continue_ && result; }
  void Error(uint32_t code, const char* message);
  void TagSizeError();

  bool DocumentLoop();
  void DeclarationStep();
  bool DeclarationValue(int32_t& start);
  void DispatchTag();
  void CharacterDataStep();
  void StartTagStep();
  bool ReadAttributes(SdAttribute* attributes, int32_t& count);
  void EndTagStep();
  void MarkupStep();
  void CommentBody();
  void CDataBodyStep();

  uint8_t raw_[kRawSize] = {};
  char16_t token_[kTokenSize] = {};
  SdReaderBase* reader_ = nullptr;
  SdSAXListenerBase* listener_ = nullptr;
  int32_t wide_ = 0;
  int32_t state_ = kMarkup;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
  int32_t width_ = 1;
  int32_t position_ = 0;
  int32_t end_ = 0;
  int32_t tokenLength_ = 0;
  bool continue_ = true;
  bool swap_ = false;
  // A 16-bit unit split by a refill waits here for its second byte.
  bool oddPending_ = false;
  uint8_t oddByte_ = 0;
  // The declaration step already passed the "<" of the first tag.
  bool tagOpened_ = false;
};

} // namespace KSUTD

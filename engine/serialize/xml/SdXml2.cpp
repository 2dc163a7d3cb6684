// The XML tokenizer: input refills, encoding detection, reference decoding
// and the steps of the document loop.
#include "engine/serialize/xml/SdXml2.h"

#include "engine/runtime/text/KSFormat.h"

namespace KSUTD {

bool SdSAXListenerBase::OnStartDocument(void*) { return true; }
bool SdSAXListenerBase::OnEndDocument() { return true; }
bool SdSAXListenerBase::OnXmlDeclaration(SdSpan, SdSpan) { return true; }
bool SdSAXListenerBase::OnStartElement(SdSpan, const SdAttribute*, int32_t) { return true; }
bool SdSAXListenerBase::OnCharacters(SdSpan, bool) { return true; }
bool SdSAXListenerBase::OnEndElement(SdSpan) { return true; }
bool SdSAXListenerBase::OnEmptyElement(SdSpan, const SdAttribute*, int32_t) { return true; }
bool SdSAXListenerBase::OnComment(SdSpan, bool) { return true; }
bool SdSAXListenerBase::OnStartCDATA() { return true; }
bool SdSAXListenerBase::OnCDATA(SdSpan, bool) { return true; }
bool SdSAXListenerBase::OnEndCDATA() { return true; }
bool SdSAXListenerBase::OnError(uint32_t, uint64_t, uint64_t, const char*) { return true; }

namespace {

constexpr char kNameStartMessage[] = "Names must start with an alphabetic character or '_' or ':'.";
constexpr char kQuoteEofMessage[] = "unexpected EOF. expected '\"'.";

bool IsWhitespace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':'; }

bool Contains(const char16_t* set, char16_t c) {
  for (; *set != 0; ++set) {
    if (*set == c) return true;
  }
  return false;
}

int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool SameName(const char16_t* text, int32_t length, const char* name) {
  int32_t i = 0;
  for (; i < length && name[i] != 0; ++i) {
    if (text[i] != static_cast<char16_t>(name[i])) return false;
  }
  return i == length && name[i] == 0;
}

} // namespace

bool SdXml2::Parse(void* context) {
  if (reader_ == nullptr || listener_ == nullptr) return false;
  // A stop in the previous document must not refuse this one.
  continue_ = true;
  Report(listener_->OnStartDocument(context));
  if (!continue_) return false;
  wide_ = 0;
  width_ = 1;
  swap_ = false;
  oddPending_ = false;
  tagOpened_ = false;
  line_ = 1;
  column_ = 1;
  Refill(3);
  if (end_ < 3) {
    Error(kErrorSyntax, "empty document.");
    return false;
  }
  if (!DetectEncoding()) return false;
  EmptyToken();
  if (!DocumentLoop()) return false;
  Report(listener_->OnEndDocument());
  return continue_;
}

bool SdXml2::Refill(int32_t minimum) {
  int32_t have = 0;
  if (oddPending_) {
    raw_[0] = oddByte_;
    have = 1;
    oddPending_ = false;
  }
  bool ended = false;
  while (have < kRawSize) {
    int32_t got = reader_->Read(raw_ + have, kRawSize - have);
    if (got <= 0) {
      ended = true;
      break;
    }
    if (got > kRawSize - have) got = kRawSize - have;
    have += got;
    if (have >= minimum) break;
  }
  if (width_ == 2 && (have & 1) != 0) {
    // Half a unit: kept for the next piece, or dropped when nothing follows.
    --have;
    if (!ended) {
      oddByte_ = raw_[have];
      oddPending_ = true;
    }
  }
  if (swap_) {
    for (int32_t i = 0; i + 1 < have; i += 2) {
      const uint8_t first = raw_[i];
      raw_[i] = raw_[i + 1];
      raw_[i + 1] = first;
    }
  }
  position_ = 0;
  end_ = have;
  return have > 0;
}

bool SdXml2::DetectEncoding() {
  const uint8_t b0 = raw_[0];
  const uint8_t b1 = raw_[1];
  const bool bigMark = b0 == 0xFE && b1 == 0xFF;
  const bool littleMark = b0 == 0xFF && b1 == 0xFE;
  if (bigMark || (b0 == 0x00 && b1 == 0x3C) || littleMark || (b0 == 0x3C && b1 == 0x00)) {
    wide_ = 1;
    width_ = 2;
    swap_ = bigMark || b0 == 0x00;
    if ((end_ & 1) != 0) {
      --end_;
      oddByte_ = raw_[end_];
      oddPending_ = true;
    }
    if (swap_) {
      for (int32_t i = 0; i + 1 < end_; i += 2) {
        const uint8_t first = raw_[i];
        raw_[i] = raw_[i + 1];
        raw_[i + 1] = first;
      }
    }
    if (bigMark || littleMark) position_ = 2;
    return true;
  }
  if (b0 == '<') return true;
  Error(kErrorEncoding, "Unrecognized encoding (parser does not support UTF-8 language encodings).");
  return false;
}

bool SdXml2::Ensure() { return position_ < end_ || Refill(width_); }

char16_t SdXml2::Current() const {
  if (position_ >= end_) return 0;
  if (width_ == 1) return raw_[position_];
  return static_cast<char16_t>(raw_[position_] | (raw_[position_ + 1] << 8));
}

void SdXml2::Pass() {
  if (Current() == u'\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  position_ += width_;
}

bool SdXml2::Advance(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!Ensure()) return false;
    Pass();
  }
  return Ensure();
}

void SdXml2::Restore(Position at) {
  line_ = at.line;
  column_ = at.column;
}

bool SdXml2::SkipTo(char16_t stop) {
  const char16_t stops[] = {stop, 0};
  return SkipToAny(stops);
}

bool SdXml2::SkipToAny(const char16_t* stops) {
  const Position at = Here();
  for (;;) {
    if (!Ensure()) {
      Restore(at);
      return false;
    }
    if (Contains(stops, Current())) return true;
    Pass();
  }
}

void SdXml2::SkipWhitespace() {
  while (Ensure() && IsWhitespace(Current()))
    Pass();
}

bool SdXml2::ReadUntil(char16_t stop, bool mayFlush) {
  const char16_t stops[] = {stop, 0};
  return ReadUntilAny(stops, mayFlush);
}

bool SdXml2::ReadUntilAny(const char16_t* stops, bool mayFlush) {
  const Position at = Here();
  for (;;) {
    if (!Ensure()) {
      Restore(at);
      return false;
    }
    const char16_t c = Current();
    if (Contains(stops, c)) return true;
    const bool collected = (c == u'&' && state_ != kCData) ? DecodeReference(mayFlush) : Append(c, mayFlush);
    if (!collected) {
      Restore(at);
      return false;
    }
    if (c != u'&' || state_ == kCData) Pass();
  }
}

bool SdXml2::Append(char16_t unit, bool mayFlush) {
  if (tokenLength_ == kTokenSize) {
    if (!mayFlush) return false;
    Flush(true);
  }
  token_[tokenLength_++] = unit;
  return true;
}

// Answers false only when the input ends or the token buffer is full; a bad
// reference is reported, dropped, and the collection goes on.
bool SdXml2::DecodeReference(bool mayFlush) {
  Pass();
  char16_t name[8];
  int32_t length = 0;
  for (;;) {
    if (!Ensure()) return false;
    const char16_t c = Current();
    Pass();
    if (c == u';') break;
    name[length++] = c;
    if (length == 8) {
      Error(kErrorSyntax, "Expected terminating ';' for entity reference.");
      return true;
    }
  }
  uint16_t unit = 0;
  if (length >= 1 && name[0] == u'#') {
    const bool hex = length >= 2 && name[1] == u'x';
    for (int32_t i = hex ? 2 : 1; i < length; ++i) {
      const int32_t digit = hex ? HexDigit(name[i]) : (name[i] >= u'0' && name[i] <= u'9' ? name[i] - u'0' : -1);
      if (digit < 0) {
        Error(kErrorSyntax, hex ? "Expected hex digit as part of '&#x' escape sequence."
                                : "Expected decimal digit as part of '&#' escape sequence.");
        return true;
      }
      unit = static_cast<uint16_t>(unit * (hex ? 16 : 10) + digit);
    }
  } else if (SameName(name, length, "lt")) {
    unit = u'<';
  } else if (SameName(name, length, "gt")) {
    unit = u'>';
  } else if (SameName(name, length, "amp")) {
    unit = u'&';
  } else if (SameName(name, length, "apos")) {
    unit = u'\'';
  } else if (SameName(name, length, "quot")) {
    unit = u'"';
  } else {
    Error(kErrorSyntax, "Unrecognized entity name after & - (should be lt, gt, amp, apos, or quot).");
    return true;
  }
  return Append(unit, mayFlush);
}

bool SdXml2::Match(const char* keyword) {
  for (; *keyword != 0; ++keyword) {
    if (!Ensure() || Current() != static_cast<char16_t>(static_cast<uint8_t>(*keyword))) return false;
    Pass();
  }
  Ensure();
  return true;
}

void SdXml2::Flush(bool more) {
  if (tokenLength_ == 0) return;
  bool blank = true;
  for (int32_t i = 0; i < tokenLength_ && blank; ++i)
    blank = IsWhitespace(token_[i]);
  if (!blank) {
    const SdSpan text{token_, static_cast<uint64_t>(tokenLength_)};
    if (state_ == kCharacters) Report(listener_->OnCharacters(text, more));
    if (state_ == kCData) Report(listener_->OnCDATA(text, more));
    if (state_ == kComment) Report(listener_->OnComment(text, more));
  }
  EmptyToken();
}

SdSpan SdXml2::Span(int32_t start, int32_t end) const {
  // A flush in the middle of a value leaves earlier offsets behind the buffer.
  if (end > tokenLength_) end = tokenLength_;
  if (start > end) start = end;
  return {token_ + start, static_cast<uint64_t>(end - start)};
}

void SdXml2::Error(uint32_t code, const char* message) { Report(listener_->OnError(code, line_, column_, message)); }

void SdXml2::TagSizeError() {
  char message[256];
  KSSNPrintf(message, sizeof message, "Total element tag size may not be more than %d characters.",
             int32_t{kTokenSize});
  Error(kErrorSyntax, message);
}

bool SdXml2::DocumentLoop() {
  DeclarationStep();
  while (continue_) {
    if (tagOpened_) {
      tagOpened_ = false;
      DispatchTag();
      continue;
    }
    if (!Ensure() || Current() == 0) return true;
    if (state_ == kCData) {
      CDataBodyStep();
    } else if (Current() != u'<') {
      CharacterDataStep();
    } else {
      Advance(1);
      DispatchTag();
    }
  }
  return false;
}

void SdXml2::DeclarationStep() {
  if (!SkipTo(u'<')) {
    Error(kErrorEndOfInput, "unexpected EOF. expected '<'.");
    return;
  }
  Advance(1);
  if (Current() != u'?') {
    tagOpened_ = true;
    return;
  }
  Advance(1);
  if (!SkipTo(u'x')) {
    Error(kErrorEndOfInput, "unexpected EOF. expected 'xml'.");
    return;
  }
  if (!Match("xml")) {
    Error(kErrorSyntax, "invalide syntax. expected 'xml'.");
    return;
  }
  if (!SkipToAny(u"v?>") || Current() != u'v') {
    Error(kErrorSyntax, "invalid syntax. expected 'version'.");
    SkipTo(u'>');
    Advance(1);
    return;
  }
  if (!Match("version")) {
    Error(kErrorSyntax, "invalide syntax. expected 'version'.");
    return;
  }
  int32_t versionStart = 0;
  if (!DeclarationValue(versionStart)) return;
  const int32_t versionEnd = tokenLength_;
  if (!SkipToAny(u"e?")) {
    Error(kErrorEndOfInput, "unexpected EOF. expected 'encoding or ?>'.");
    return;
  }
  SdSpan encoding = Span(tokenLength_, tokenLength_);
  if (Current() == u'?') {
    Advance(1);
    if (Current() != u'>') {
      Error(kErrorSyntax, "invalid syntax. expected '>'");
      return;
    }
  } else {
    if (!Match("encoding")) {
      Error(kErrorSyntax, "invalid syntax. expected 'encoding'.");
      return;
    }
    int32_t encodingStart = 0;
    if (!DeclarationValue(encodingStart)) return;
    encoding = Span(encodingStart, tokenLength_);
  }
  Report(listener_->OnXmlDeclaration(Span(versionStart, versionEnd), encoding));
  if (!SkipTo(u'<')) Error(kErrorEndOfInput, "unexpected EOF. expected '<'");
}

bool SdXml2::DeclarationValue(int32_t& start) {
  if (!SkipTo(u'=')) {
    Error(kErrorEndOfInput, "unexpected EOF. expected '='.");
    return false;
  }
  Advance(1);
  if (!SkipTo(u'"')) {
    Error(kErrorEndOfInput, kQuoteEofMessage);
    return false;
  }
  Advance(1);
  start = tokenLength_;
  if (!ReadUntil(u'"', true)) {
    Error(kErrorEndOfInput, kQuoteEofMessage);
    return false;
  }
  Advance(1);
  return true;
}

void SdXml2::DispatchTag() {
  const char16_t c = Current();
  if (c == u'!') {
    MarkupStep();
  } else if (c == u'/') {
    EndTagStep();
  } else {
    StartTagStep();
  }
}

void SdXml2::CharacterDataStep() {
  state_ = kCharacters;
  EmptyToken();
  if (!ReadUntil(u'<', true)) {
    // White space after the last tag is not a text that lacks its tag.
    bool blank = true;
    for (int32_t i = 0; i < tokenLength_ && blank; ++i)
      blank = IsWhitespace(token_[i]);
    if (!blank) Error(kErrorEndOfInput, "unexpected EOF. expected '<'.");
    EmptyToken();
    return;
  }
  Flush(false);
}

void SdXml2::StartTagStep() {
  if (!IsNameStart(Current())) {
    Error(kErrorSyntax, kNameStartMessage);
    return;
  }
  // Spans live only for one event, so each tag starts an empty buffer: a run
  // of end tags with long names must not add up to the buffer's size.
  EmptyToken();
  if (!ReadUntilAny(u" \t\r\n/>", false)) {
    TagSizeError();
    return;
  }
  const int32_t nameEnd = tokenLength_;
  SkipWhitespace();
  SdAttribute attributes[kMaxAttributes];
  int32_t count = 0;
  if (IsNameStart(Current()) && !ReadAttributes(attributes, count)) return;
  const SdSpan name = Span(0, nameEnd);
  if (Current() == u'/') {
    Advance(1);
    if (Current() != u'>') {
      Error(kErrorSyntax, "invalid syntax. expected '>'");
      return;
    }
    Report(listener_->OnEmptyElement(name, attributes, count));
    Advance(1);
  } else if (Current() == u'>') {
    Report(listener_->OnStartElement(name, attributes, count));
    Advance(1);
  } else {
    Error(kErrorSyntax, kNameStartMessage);
  }
}

bool SdXml2::ReadAttributes(SdAttribute* attributes, int32_t& count) {
  for (;;) {
    const int32_t nameStart = tokenLength_;
    if (!ReadUntilAny(u" \t\r\n=\"'", false)) {
      TagSizeError();
      return false;
    }
    const int32_t nameEnd = tokenLength_;
    SkipWhitespace();
    if (Current() != u'=') {
      Error(kErrorSyntax, "Expecting '=' character after attribute name.");
      return false;
    }
    Advance(1);
    SkipWhitespace();
    const char16_t quote = Current();
    if (quote != u'"' && quote != u'\'') {
      Error(kErrorSyntax, "Attribute values must be enclosed in quotes.");
      return false;
    }
    Advance(1);
    const int32_t valueStart = tokenLength_;
    if (!ReadUntil(quote, false)) {
      TagSizeError();
      return false;
    }
    attributes[count++] = {Span(nameStart, nameEnd), Span(valueStart, tokenLength_)};
    Advance(1);
    SkipWhitespace();
    if (Current() == u'/' || Current() == u'>') return true;
    if (count == kMaxAttributes) {
      char message[256];
      KSSNPrintf(message, sizeof message, "Elements may not have more than %d attributes.", int32_t{kMaxAttributes});
      Error(kErrorSyntax, message);
      return false;
    }
  }
}

void SdXml2::EndTagStep() {
  Advance(1);
  if (!IsNameStart(Current())) {
    Error(kErrorSyntax, kNameStartMessage);
    return;
  }
  state_ = kMarkup;
  EmptyToken();
  if (!ReadUntilAny(u" \t\r\n>", false)) {
    TagSizeError();
    return;
  }
  Report(listener_->OnEndElement(Span(0, tokenLength_)));
  if (continue_) {
    SkipWhitespace();
    Advance(1);
    SkipWhitespace();
  }
}

void SdXml2::MarkupStep() {
  Advance(1);
  const char16_t c = Current();
  const char* fault = nullptr;
  if (c == u'[') {
    for (const char* expected = "CDATA["; *expected != 0 && fault == nullptr; ++expected) {
      Advance(1);
      if (Current() != static_cast<char16_t>(*expected)) fault = "invalid syntax. expected 'CDATA['";
    }
    if (fault == nullptr) {
      Advance(1);
      Report(listener_->OnStartCDATA());
      state_ = kCData;
      return;
    }
  } else if (c == u'-') {
    Advance(1);
    if (Current() == u'-') {
      Advance(1);
      CommentBody();
      return;
    }
    fault = "invalid syntax. expected '--'";
  } else {
    fault = "invalid syntax. '!' cannot use at first.";
  }
  Error(kErrorSyntax, fault);
  SkipTo(u'>');
  Advance(1);
}

void SdXml2::CommentBody() {
  state_ = kComment;
  EmptyToken();
  for (;;) {
    if (!ReadUntil(u'-', true)) {
      Error(kErrorEndOfInput, "invalid eof. expected '-->'");
      return;
    }
    Advance(1);
    if (Current() == u'-') {
      Advance(1);
      if (Current() == u'>') {
        Flush(false);
        Advance(1);
        state_ = kMarkup;
      } else {
        SkipTo(u'>');
        Advance(1);
      }
      return;
    }
    Append(u'-', true);
  }
}

void SdXml2::CDataBodyStep() {
  EmptyToken();
  for (;;) {
    if (!ReadUntil(u']', true)) {
      Error(kErrorEndOfInput, "unexpected EOF. expected ']]>'.");
      return;
    }
    Advance(1);
    if (Current() == u']') {
      Advance(1);
      if (Current() == u'>') {
        Flush(false);
        Advance(1);
        state_ = kMarkup;
        Report(listener_->OnEndCDATA());
        return;
      }
      Append(u']', true);
    }
    Append(u']', true);
  }
}

} // namespace KSUTD

#pragma once
// Declares KSCharacterOutputStreamWriter: takes UTF-16 text and writes it in a chosen character set.
#include "engine/runtime/stream/KSOutputStreamWriter.h"
#include "engine/runtime/text/KSCharacterCode.h"

namespace KSIO {

// Takes UTF-16 text and writes it in a chosen character set. Everything a
// writer writes passes through WriteBytes, so every text operation converts.
class KSCharacterOutputStreamWriter : public KSOutputStreamWriter {
public:
  KSCharacterOutputStreamWriter(KSOutputStream* stream, KSCharacterCode characterSet)
      : KSOutputStreamWriter(stream), characterSet_(characterSet) {}
  KSCharacterOutputStreamWriter(const KSOutputStreamWriter& other, KSCharacterCode characterSet)
      : KSOutputStreamWriter(other), characterSet_(characterSet) {}

  // The data is UTF-16 text of size bytes (an odd last byte is ignored).
  // With CS_UTF16 the bytes go out unchanged; otherwise converted, 128
  // characters at a time. A character the set cannot hold becomes "?"; a set
  // the converter lacks writes nothing. Answers size.
  uint64_t WriteBytes(const void* data, uint64_t size) override;

  void SetCharacterSet(KSCharacterCode characterSet) { characterSet_ = characterSet; }
  KSCharacterCode GetCharacterSet() const { return characterSet_; }

private:
  KSCharacterCode characterSet_;
};

} // namespace KSIO

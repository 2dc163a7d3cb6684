// Implements KSCipherHeader: the two parameter blocks every cipher object is made from.
#include "engine/compression/cipher/KSCipherHeader.h"

#include <cstring>
#include <new>
#include <string_view>

#include "engine/kernel/allocator/KSNew.h"

namespace KSCR {

namespace {

// The next run of characters between separators; runs of separators count as
// one and leading ones are skipped. Empty at the end of the text.
std::string_view NextToken(const char*& cursor) {
  while (*cursor == '/')
    ++cursor;
  const char* start = cursor;
  while (*cursor != '\0' && *cursor != '/')
    ++cursor;
  return std::string_view(start, static_cast<size_t>(cursor - start));
}

uint16_t ModeOf(std::string_view word) {
  if (word == "Null") return KS_FEEDBACK_MODE_NULL;
  if (word == "ECB") return KS_FEEDBACK_MODE_ECB;
  if (word == "CFB") return KS_FEEDBACK_MODE_CFB;
  if (word == "OFB") return KS_FEEDBACK_MODE_OFB;
  if (word == "CTR") return KS_FEEDBACK_MODE_CTR;
  if (word == "CTRNW") return KS_FEEDBACK_MODE_CTRNW;
  return KS_FEEDBACK_MODE_CBC;
}

uint16_t PaddingOf(std::string_view word) {
  return word == "Null" || word == "NulPadding" ? KS_PADDING_NULL : KS_PADDING_PKCS5;
}

uint16_t IVGeneratorOf(std::string_view word) {
  return word == "Null" || word == "Test" ? KS_IV_GENERATOR_NULL : KS_IV_GENERATOR_MWC;
}

} // namespace

bool ParseAESTransformation(const char* text, KSCipherHeader* header) {
  if (!text || !header) return false;
  const char* cursor = text;
  if (NextToken(cursor) != "AES") return false;
  const std::string_view mode = NextToken(cursor);
  const std::string_view padding = NextToken(cursor);
  const std::string_view ivGenerator = NextToken(cursor);
  *header = MakeCipherHeader(KS_CIPHER_ALGORITHM_AES, ModeOf(mode), PaddingOf(padding), IVGeneratorOf(ivGenerator));
  return true;
}

bool IsNullCipherName(const char* text) {
  if (!text) return false;
  const std::string_view name(text);
  return name == "Null" || name == "NullCipher";
}

KSCipherHeader* NewCipherHeader(const KSCipherHeader& content, KSKR::KSAllocator* allocator) {
  if (!allocator) return nullptr;
  void* block = KSAllocateFrom(sizeof(KSCipherHeader), 4, allocator);
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(KSCipherHeader));
  return new (block) KSCipherHeader(content);
}

} // namespace KSCR

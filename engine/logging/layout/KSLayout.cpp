// Implements KSLayout: a layout turns one event into text and writes it to an appender's writer.
#include "engine/logging/layout/KSLayout.h"

#include <atomic>
#include <string_view>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogManager.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSLG {

namespace {

KSKR::KSAllocator* NameAllocator() {
  KSKR::KSAllocator* allocator =
      KSLoggingEnabled.load(std::memory_order_acquire) ? KSLogManager::GetInstance()->GetLoggingAllocator() : nullptr;
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

// Compares with a lower-case word; only ASCII letters fold.
bool EqualsFolded(const char16_t* text, std::u16string_view word) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (i >= word.size()) return false;
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != word[i]) return false;
  }
  return i == word.size();
}

} // namespace

KSLayout::KSLayout() : name_(NameAllocator()) {}

KSRF::KSRuntimeClass* KSLayout::GetRuntimeClass() const { return KSRF::KSRuntimeClassImpl<KSLayout>::GetInstance(); }

const char16_t* KSLayout::GetHeader() const { return characterSet_ == CS_UTF16 ? u"\uFEFF" : nullptr; }

void KSLayout::SetName(const char16_t* text) {
  if (text)
    name_.assign(text);
  else
    name_.clear();
}

void KSLayout::SetCharacterSet(const char16_t* text) {
  if (!text) return;
  if (EqualsFolded(text, u"utf16"))
    characterSet_ = CS_UTF16;
  else if (EqualsFolded(text, u"utf8"))
    characterSet_ = CS_UTF8;
  else if (EqualsFolded(text, u"sjis"))
    characterSet_ = CS_SHIFT_JIS;
}

} // namespace KSLG

// Implements KSWin32DialogAssertHandler: the default assertion listener and socket: an Abort/Retry/Ignore message box.
#include "engine/runtime/KSWin32DialogAssertHandler.h"

#include <atomic>
#include <new>
#include <string>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/text/KSUnicodeConversion.h"
#include "platform/os/debug/MessageBox.h"

namespace KSSY {

namespace {

constexpr size_t kTextSize = 1024;

constexpr char16_t kAssertText[] = u"アサート式がfalseを返しました。\n\n位置:%s : %d行\nメッセージ:%s\n\n"
                                   u"デバッガを起動するには[中止]、\nこのまま続行するには[再試行]、\n"
                                   u"このまま続行し、以後このアサートを表示しないには[無視]を選択してください。";

constexpr uint32_t kAssertBoxStyle = platform::os::kMessageBoxIconError | platform::os::kMessageBoxAbortRetryIgnore;

// The box takes UTF-8; a malformed unit ends the text where it stands.
void ToUTF8(const char16_t* text, uint64_t length, char* out, uint64_t capacity) {
  const KSUnicodeConversionResult result = KSConvertUTF16ToUTF8(out, capacity - 1, text, length);
  out[result.written] = '\0';
}

} // namespace

void KSWin32DialogAssertHandler::HandleAssertEvent(const KSAssertEvent& event) {
  if (event.kind != KS_ASSERT_EVENT_RAISED) return;
  char16_t text[kTextSize];
  KSSNWPrintf(text, kTextSize, kAssertText, event.file, event.line, event.message);
  char utf8[kTextSize * 3 + 1];
  ToUTF8(text, std::char_traits<char16_t>::length(text), utf8, sizeof utf8);

  switch (platform::os::ShowMessageBox(utf8, "Assertion Failed", kAssertBoxStyle)) {
  case platform::os::MessageBoxAnswer::Abort:
    input_.store(KS_ASSERT_INPUT_ABORT, std::memory_order_release);
    break;
  case platform::os::MessageBoxAnswer::Retry:
    input_.store(KS_ASSERT_INPUT_RETRY, std::memory_order_release);
    break;
  case platform::os::MessageBoxAnswer::Ignore:
    input_.store(KS_ASSERT_INPUT_IGNORE, std::memory_order_release);
    break;
  default:
    KS_PANIC("..\\..\\Source\\Win32\\KSWin32DialogAssertHandler", 78,
             "KSWin32DialogAssertHandler::HandleAssertEvent() can't reach here.");
  }
}

} // namespace KSSY

namespace {
alignas(KSSY::KSWin32DialogAssertHandler) unsigned char g_handlerStorage[sizeof(KSSY::KSWin32DialogAssertHandler)];
std::atomic<KSSY::KSWin32DialogAssertHandler*> g_handler{nullptr};
} // namespace

KSSY::KSWin32DialogAssertHandler* KSGetWin32DialogAssertHandler() {
  KSSY::KSWin32DialogAssertHandler* handler = g_handler.load(std::memory_order_acquire);
  if (handler) return handler;
  KSKR::KSScopedLock creation(KSGetSingletonCreationMutex(), KSKR::KS_INFINITE);
  handler = g_handler.load(std::memory_order_acquire);
  if (!handler) {
    handler = new (g_handlerStorage) KSSY::KSWin32DialogAssertHandler;
    g_handler.store(handler, std::memory_order_release);
  }
  return handler;
}

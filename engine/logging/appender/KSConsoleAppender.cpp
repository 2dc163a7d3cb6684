// Implements KSConsoleAppender: the debugger-output appender, and the repository's default appender.
#include "engine/logging/appender/KSConsoleAppender.h"

#include <cstring>

#include "engine/kernel/thread/KSSyncObject.h"
#include "engine/logging/KSLogManager.h"
#include "engine/runtime/text/KSCharacterCode.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"
#include "platform/os/debug/Debug.h"

namespace KSLG {

namespace {

// The platform's debugger output takes narrow text: UTF-8 here.
void PlatformOutput(const char16_t* text, uint64_t length) {
  char narrow[KSConsoleAppender::ConsoleWriter::kTextBytes / 2 * 3 + 1];
  uint64_t consumed = length;
  const uint64_t bytes = KSEncodeUTF8(narrow, sizeof narrow - 1, text, &consumed);
  narrow[bytes] = '\0';
  platform::os::DebugOutput(narrow);
}

} // namespace

uint64_t KSConsoleAppender::ConsoleWriter::WriteBytes(const void* data, uint64_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (size >= 2) {
    char16_t first;
    std::memcpy(&first, bytes, sizeof first);
    if (first == 0xFEFF) {
      bytes += 2;
      size -= 2;
    }
  }
  const uint64_t taken = size;
  while (size > 0) {
    const uint64_t room = kTextBytes - count_;
    const uint64_t piece = size < room ? size : room;
    std::memcpy(buffer_ + count_, bytes, piece);
    count_ += piece;
    bytes += piece;
    size -= piece;
    if (count_ == kTextBytes) Flush();
  }
  return taken;
}

void KSConsoleAppender::ConsoleWriter::Flush() {
  KSKR::KSScopedLock output(*KSLogManager::GetInstance()->GetOutputMutex());
  if (count_ != 0) {
    const uint64_t length = count_ / 2;
    char16_t text[kTextBytes / 2 + 1];
    std::memcpy(text, buffer_, length * sizeof(char16_t));
    text[length] = u'\0';
    // The channel travels with the text on Windows and
    // changes nothing there; this platform's output has no channels.
    PlatformOutput(text, length);
    count_ = 0;
  }
}

void KSConsoleAppender::ConsoleWriter::Close() {
  if (!open_) return;
  Flush();
  open_ = false;
}

KSConsoleAppender::~KSConsoleAppender() {
  FinishWriter();
  writer_.Close();
}

KSRF::KSRuntimeClass* KSConsoleAppender::GetRuntimeClass() const {
  return KSRF::KSRuntimeClassImpl<KSConsoleAppender>::GetInstance();
}

} // namespace KSLG

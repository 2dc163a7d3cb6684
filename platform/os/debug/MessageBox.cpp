// Implements MessageBox: the message box of a process without a display.
#include "platform/os/debug/MessageBox.h"

#include <mutex>
#include <string>

#include "platform/os/debug/Debug.h"

namespace platform::os {

namespace {

std::mutex& ResponderMutex() {
  static auto* m = new std::mutex; // immortal: boxes may come up during exit
  return *m;
}
MessageBoxResponder g_responder = nullptr;
void* g_messageBoxContext = nullptr;

MessageBoxAnswer DefaultButton(uint32_t style) {
  static const MessageBoxAnswer kButtons[][3] = {
      {MessageBoxAnswer::Ok, MessageBoxAnswer::Failed, MessageBoxAnswer::Failed},
      {MessageBoxAnswer::Ok, MessageBoxAnswer::Cancel, MessageBoxAnswer::Failed},
      {MessageBoxAnswer::Abort, MessageBoxAnswer::Retry, MessageBoxAnswer::Ignore},
      {MessageBoxAnswer::Yes, MessageBoxAnswer::No, MessageBoxAnswer::Cancel},
      {MessageBoxAnswer::Yes, MessageBoxAnswer::No, MessageBoxAnswer::Failed},
      {MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel, MessageBoxAnswer::Failed},
  };
  const uint32_t buttons = style & 0xF;
  if (buttons >= sizeof kButtons / sizeof kButtons[0]) return MessageBoxAnswer::Failed;
  const uint32_t index = (style & kMessageBoxDefaultButtonMask) >> 8;
  // A default beyond the box's buttons falls back to the first, as the
  // platform does.
  if (index > 2 || kButtons[buttons][index] == MessageBoxAnswer::Failed) return kButtons[buttons][0];
  return kButtons[buttons][index];
}

} // namespace

MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  std::string report = "[MessageBox] ";
  report += caption ? caption : "";
  report += "\n";
  report += text ? text : "";
  report += "\n";
  DebugOutput(report.c_str());

  MessageBoxResponder responder;
  void* context;
  {
    std::lock_guard lock(ResponderMutex());
    responder = g_responder;
    context = g_messageBoxContext;
  }
  if (responder) return responder(text ? text : "", caption ? caption : "", style, context);
  return DefaultButton(style);
}

void SetMessageBoxResponder(MessageBoxResponder responder, void* context) {
  std::lock_guard lock(ResponderMutex());
  g_responder = responder;
  g_messageBoxContext = context;
}

} // namespace platform::os

#pragma once
// The message box of a process without a display: the text goes to the debug
// output and an answer comes from the installed responder (tests and tools
// install one), or else from the style's default button, as a user pressing
// Enter would give it. Styles and answers keep the values of the platform the
// engine was written for, so callers pass them through unchanged.
#include <cstdint>

namespace platform::os {

// Buttons (low four bits of the style).
constexpr uint32_t kMessageBoxOk = 0x0;
constexpr uint32_t kMessageBoxOkCancel = 0x1;
constexpr uint32_t kMessageBoxAbortRetryIgnore = 0x2;
constexpr uint32_t kMessageBoxYesNoCancel = 0x3;
constexpr uint32_t kMessageBoxYesNo = 0x4;
constexpr uint32_t kMessageBoxRetryCancel = 0x5;
// Icons, and which button is the default (0x000 first, 0x100 second, 0x200 third).
constexpr uint32_t kMessageBoxIconError = 0x10;
constexpr uint32_t kMessageBoxIconWarning = 0x30;
constexpr uint32_t kMessageBoxDefaultButtonMask = 0x300;
// Modality and placement; headless, they only travel to the responder.
constexpr uint32_t kMessageBoxTaskModal = 0x2000;
constexpr uint32_t kMessageBoxSetForeground = 0x10000;

enum class MessageBoxAnswer : int32_t {
  Failed = 0,
  Ok = 1,
  Cancel = 2,
  Abort = 3,
  Retry = 4,
  Ignore = 5,
  Yes = 6,
  No = 7,
};

// Text and caption are UTF-8.
using MessageBoxResponder = MessageBoxAnswer (*)(const char* text, const char* caption, uint32_t style, void* context);

// Failed for a style whose buttons are unknown.
MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, uint32_t style);
// Null puts the default button back in charge.
void SetMessageBoxResponder(MessageBoxResponder responder, void* context);

} // namespace platform::os

// Fuzz target: tapes of any bytes are parsed; a tape that is accepted is
// played for a few frames on a fresh hub.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/frame/FrameTick.h"
#include "platform/pad/Pad.h"
#include "platform/pad/PadTape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::pad::TapeError error;
  const char* text = reinterpret_cast<const char*>(data);
  if (!platform::pad::ParsePadTape(text, size, &error)) return 0;
  const std::string copy(text, size);
  if (copy.find('\0') != std::string::npos) return 0;
  platform::pad::ResetPadHub();
  platform::pad::SetPadSlotConnected(0, true);
  if (platform::pad::PlayPadTape(copy.c_str(), &error))
    for (int i = 0; i < 4; ++i)
      platform::os::RunFrameTick();
  platform::pad::ResetPadHub();
  return 0;
}

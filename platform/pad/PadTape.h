#pragma once
// The pad tape: raw device events in text, one per line, applied at the
// platform frame tick. "<frame> <device> <control> <value>":
//
//   10 pad0 A down         pad slot button (A B X Y Start Back LB RB LS RS
//                          Up Down Left Right) down or up
//   11 pad0 LX -32768      pad slot axis (LX LY RX RY -32768..32767,
//                          LT RT 0..255)
//   12 key W tap           key down, up, or tap (down now, up next frame)
//   30 mouse dx 5          mouse dx, dy, wheel (steps); b0..b7 down/up
//   35 joy0 b3 down        controller button; x y z rx ry rz 0..65535;
//                          pov 0..35999 or "centre"
//   40 unplug pad0         (also plug; pad slots and controllers)
//   50 focus off           (or on)
//
// Frames count platform frame ticks from 0, the first tick after the tape
// was set; they never go backwards. Blank lines and lines starting with '#'
// are skipped. A tape with any bad line is refused whole, naming the line.
#include <cstdint>
#include <string>

namespace platform::pad {

struct PadConfig {
  std::string tape;     // "Platform.Pad.Tape": a tape file to play
  std::string recordTo; // "Platform.Pad.RecordTo": a file receiving each applied event
};

struct TapeError {
  uint32_t line = 0; // 1-based; 0 when the file could not be read
  std::string message;
};

// Loads the tape (replacing any other) and opens the recording; false with
// the error when the tape is refused, nothing applied then.
bool SetPadConfig(const PadConfig& config, TapeError* error);
const PadConfig& GetPadConfig();
// "Platform.Pad.Tape" and "Platform.Pad.RecordTo" go into the record, which
// takes effect at the next SetPadConfig; false for any other key.
bool ApplyPadSetting(const char* key, const char* value);

// Tape text instead of a file; false with the error when refused.
bool PlayPadTape(const char* text, TapeError* error);
// Checks text without playing it.
bool ParsePadTape(const char* text, uint64_t size, TapeError* error);
// Events not yet applied.
uint32_t PendingTapeEvents();

} // namespace platform::pad

// Tests of the pad tape: refusal of bad tapes, play at the frame tick,
// recording and repeatability.
#include <string>

#include "platform/os/frame/FrameTick.h"
#include "platform/os/fs/Directory.h"
#include "platform/os/fs/FileContents.h"
#include "platform/os/fs/ReplaceFile.h"
#include "tests/platform/pad/PadFixture.h"

namespace pad_tape_test {

namespace {

using namespace platform::pad;
namespace os = platform::os;

void Ticks(int n) {
  for (int i = 0; i < n; ++i)
    os::RunFrameTick();
}

TEST_F(PadHubTest, BadTapesAreRefusedWholeWithTheLineNumber) {
  const struct {
    const char* tape;
    uint32_t line;
  } cases[] = {
      {"1 pad0 A down\n2 pad9 A down\n", 2},
      {"1 gamepad A down\n", 1},
      {"1 pad0 Z down\n", 1},
      {"1 key NoSuchKey tap\n", 1},
      {"1 pad0 A press\n", 1},
      {"1 pad0 LX 32768\n", 1},
      {"1 pad0 LT -1\n", 1},
      {"x pad0 A down\n", 1},
      {"-1 pad0 A down\n", 1},
      {"99999999999 pad0 A down\n", 1},
      {"1 mouse dx 5x\n", 1},
      {"1 mouse b8 down\n", 1},
      {"1 joy0 b32 down\n", 1},
      {"1 joy0 pov 36000\n", 1},
      {"# comment\n\n5 focus off\n4 focus on\n", 4},
      {"1 focus maybe\n", 1},
      {"1 unplug mouse\n", 1},
      {"1 pad0 A\n", 1},
      {"1 pad0 A down extra\n", 1},
      {"1 pad0 A\x01 down\n", 1},
      {"1 key W tap\n2 key \xC3\xA9 tap\n", 2},
  };
  for (const auto& c : cases) {
    TapeError error;
    EXPECT_FALSE(PlayPadTape(c.tape, &error)) << c.tape;
    EXPECT_EQ(error.line, c.line) << c.tape;
    EXPECT_FALSE(error.message.empty());
  }
  const std::string huge = "1 pad0 A down\n1 pad0 A " + std::string(300, 'd') + "\n";
  TapeError error;
  EXPECT_FALSE(PlayPadTape(huge.c_str(), &error));
  EXPECT_EQ(error.line, 2u);
  const std::string binary("1 pad0 A down\n\0\0\0\n", 18);
  EXPECT_FALSE(ParsePadTape(binary.data(), binary.size(), &error));
  EXPECT_EQ(error.line, 2u);
  // Nothing of a refused tape was applied.
  SetPadSlotConnected(0, true);
  Ticks(3);
  PadSlotState s;
  GetPadSlotState(0, &s);
  EXPECT_EQ(s.buttons, 0);
  EXPECT_EQ(PendingTapeEvents(), 0u);
}

TEST_F(PadHubTest, TapeEventsApplyOnlyAtTheirFrameTick) {
  SetPadSlotConnected(0, true);
  TapeError error;
  ASSERT_TRUE(PlayPadTape("2 pad0 A down\n2 pad0 LX -32768\n3 key W tap\n4 mouse dx 5\n"
                          "5 unplug pad0\n6 focus off\n",
                          &error))
      << error.message;
  InputSystem* system = nullptr;
  ASSERT_EQ(CreateInputSystem(&system), kOk);
  InputDevice* mouse = nullptr;
  ASSERT_EQ(system->CreateDevice(kGuidSysMouse, &mouse), kOk);
  mouse->SetDataFormat(DataFormat::Mouse);
  mouse->SetCooperativeLevel(nullptr, kCoopNonExclusive | kCoopBackground);
  mouse->Acquire();
  PadSlotState s;
  Ticks(2); // frames 0 and 1
  GetPadSlotState(0, &s);
  EXPECT_EQ(s.buttons, 0);
  Ticks(1); // frame 2
  GetPadSlotState(0, &s);
  EXPECT_EQ(s.buttons, kPadA);
  EXPECT_EQ(s.thumbLX, -32768);
  Ticks(1); // frame 3: the tap goes down
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('W')), 0x8001);
  Ticks(1); // frame 4: and up again
  EXPECT_EQ(GetAsyncKeyState('W'), 0);
  MouseState m;
  ASSERT_EQ(mouse->GetDeviceState(sizeof(m), &m), kOk);
  EXPECT_EQ(m.x, 5);
  Ticks(1);
  EXPECT_EQ(GetPadSlotState(0, &s), kPadSlotNotConnected);
  EXPECT_EQ(PendingTapeEvents(), 1u);
  Ticks(1);
  EXPECT_EQ(os::GetForegroundWindow(), nullptr);
  EXPECT_EQ(PendingTapeEvents(), 0u);
  mouse->Release();
  system->Release();
}

TEST_F(PadHubTest, TheConfigPlaysATapeFileAndRecordsWhatItApplied) {
  std::string folder;
  ASSERT_TRUE(os::CreateTemporaryFolder("padtape", folder));
  const std::string tape = folder + "/in.tape";
  const std::string record = folder + "/out.tape";
  const std::string text = "# warm-up\n0 pad1 B down\n1 joy0 b3 down\n1 key Space down\n  2 pad1 B up\n";
  ASSERT_EQ(os::ReplaceFileContents(tape.c_str(), text.data(), text.size()), os::FileError::None);
  EXPECT_TRUE(ApplyPadSetting("Platform.Pad.Tape", tape.c_str()));
  EXPECT_TRUE(ApplyPadSetting("Platform.Pad.RecordTo", record.c_str()));
  EXPECT_FALSE(ApplyPadSetting("Platform.Pad.Other", "1"));
  PadConfig config = GetPadConfig();
  EXPECT_EQ(config.tape, tape);

  // Twice: the same tape gives the same states.
  for (int run = 0; run < 2; ++run) {
    ResetPadHub();
    SetPadSlotConnected(1, true);
    ControllerDesc desc;
    desc.name = "joy0";
    const Guid joy = PlugController(desc);
    TapeError error;
    ASSERT_TRUE(SetPadConfig(config, &error)) << error.message;
    Ticks(2);
    PadSlotState s;
    GetPadSlotState(1, &s);
    EXPECT_EQ(s.buttons, kPadB);
    EXPECT_EQ(GetAsyncKeyState(0x20) & 0x8000, 0x8000);
    InputSystem* system = nullptr;
    ASSERT_EQ(CreateInputSystem(&system), kOk);
    InputDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(joy, &device), kOk);
    device->SetDataFormat(DataFormat::Joystick);
    device->SetCooperativeLevel(nullptr, kCoopNonExclusive | kCoopBackground);
    device->Acquire();
    JoystickState j;
    ASSERT_EQ(device->GetDeviceState(sizeof(j), &j), kOk);
    EXPECT_EQ(j.buttons[3], 0x80);
    device->Release();
    system->Release();
    Ticks(1);
    GetPadSlotState(1, &s);
    EXPECT_EQ(s.buttons, 0);
  }
  ResetPadHub(); // closes the recording
  std::string recorded;
  ASSERT_TRUE(os::ReadFileContents(record.c_str(), 1 << 20, recorded));
  EXPECT_EQ(recorded, "0 pad1 B down\n1 joy0 b3 down\n1 key Space down\n2 pad1 B up\n");
  PadConfig missing;
  missing.tape = folder + "/absent.tape";
  TapeError error;
  EXPECT_FALSE(SetPadConfig(missing, &error));
  EXPECT_EQ(error.line, 0u);
  os::RemoveTree(folder.c_str());
}

} // namespace

} // namespace pad_tape_test

// This file implements the builders of the four pad profiles. Each table row
// of a profile is one line here, in the row's order.
#include "game/pad/PadProfiles.h"

#include <initializer_list>

#include "engine/input/detector/KSUserInputDetectors.h"

namespace NS_PYRN {

namespace {

using namespace rawkey;

constexpr KSUI::MappingCondition kPlain{0, 0, 0};
constexpr float kInner = 0.5f;
constexpr float kOuter = 1.0f;
constexpr float kTolerance = 0.5f;

// Detector timings.
constexpr float kRepeatInterval = 0.06666667f;
constexpr float kRepeatDelay = 0.2f;
constexpr float kMenuRepeatInterval = 0.11666667f;
constexpr float kMenuRepeatDelay = 0.23333333f;
constexpr float kFastRepeatInterval = 0.033333335f;
constexpr float kSlowStartDelay = 2.0f;
constexpr float kQuickStartDelay = 0.21666667f;

// Stick-axis modifier: maps 0.37..1 onto 0..1.
constexpr float kStickDeadZone = 0.37f;
constexpr float kStickScale = 1.5873016f;

// The mappings of one profile, under the mapper's lock.
class Mapping {
public:
  Mapping(InputMapper& mapper, const PadConfig* config) : mapper_(mapper), config_(config) { mapper_.Lock(); }
  ~Mapping() { mapper_.Unlock(); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Digital sources (buttons) of one key.
  void Keys(int32_t destination, std::initializer_list<int32_t> sources) {
    for (const int32_t source : sources)
      mapper_.AddD2D(destination, source, kPlain);
  }
  // A trigger as a digital key.
  void Trigger(int32_t destination, int32_t trigger) { mapper_.AddA2D(destination, trigger, 0.5f, 1.0f, kPlain); }
  // Four directions of a stick: up, down, left, right.
  void Directions(int32_t up, int32_t down, int32_t left, int32_t right, int32_t axisX, int32_t axisY) {
    mapper_.AddStickDirections(up, down, left, right, axisX, axisY, kInner, kOuter, kTolerance, kPlain);
  }
  // One axis: the other is the same axis, tested anywhere in range.
  void Horizontal(int32_t left, int32_t right, int32_t axis) {
    mapper_.AddStickHorizontal(left, right, axis, axis, kInner, kOuter, kTolerance, kPlain);
  }
  void Vertical(int32_t up, int32_t down, int32_t axis) {
    mapper_.AddStickVertical(up, down, axis, axis, kInner, kOuter, kTolerance, kPlain);
  }
  void Config(int32_t destination, int32_t group, int32_t index) {
    PadConfig::MapDigital(config_, &mapper_, destination, group, index);
  }
  void ConfigAnalog(int32_t destination, int32_t group, int32_t index, float value) {
    PadConfig::MapAnalog(config_, &mapper_, destination, group, index, value);
  }
  void Axis(int32_t destination, std::initializer_list<int32_t> sources) {
    for (const int32_t source : sources)
      mapper_.AddA2A(destination, source);
  }
  void Analog(int32_t destination, int32_t source, float value) { mapper_.AddD2A(destination, source, value, kPlain); }

private:
  InputMapper& mapper_;
  const PadConfig* config_;
};

// The settings of one profile, under the traits' lock.
class Settings {
public:
  explicit Settings(InputTraits& traits) : traits_(traits) { traits_.Lock(); }
  ~Settings() { traits_.Unlock(); }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  void Physical(int32_t key, float deadZone, int32_t pairKey, float pairDeadZone, float scale) {
    traits_.SetPhysicalAnalogModifier(key, deadZone, pairKey, pairDeadZone, scale, 1.0f, true);
  }
  void Physical(int32_t key, float scale) { traits_.SetPhysicalAnalogModifier(key, 0.0f, scale, 1.0f, true); }
  void StickAxis(int32_t key) {
    traits_.SetVirtualDeadZone(key, kStickDeadZone);
    traits_.SetVirtualOffset(key, -kStickDeadZone);
    traits_.SetVirtualScale(key, kStickScale);
    traits_.SetVirtualLimit(key, 1.0f);
  }
  void IdentityAxis(int32_t key) {
    traits_.SetVirtualDeadZone(key, 0.0f);
    traits_.SetVirtualOffset(key, 0.0f);
    traits_.SetVirtualScale(key, 1.0f);
    traits_.SetVirtualLimit(key, 1.0f);
  }
  void Exclusion(int32_t a, int32_t b) {
    traits_.template GetExtensionSetting<KSUI::KSUserInputSuppressorSetting>(false)->AddExclusion(
        static_cast<uint32_t>(a), static_cast<uint32_t>(b), false);
  }
  void Press(std::initializer_list<int32_t> keys) {
    auto* setting = traits_.template GetExtensionSetting<KSUI::KSUserInputPressDetectorSetting>(false);
    for (const int32_t key : keys)
      setting->SetPress(key, true);
  }
  void PressRange(int32_t first, int32_t last) {
    for (int32_t key = first; key <= last; ++key)
      Press({key});
  }
  void Repeat(std::initializer_list<int32_t> keys, float interval, float delay) {
    auto* setting = traits_.template GetExtensionSetting<KSUI::KSUserInputRepeatDetectorSetting>(false);
    for (const int32_t key : keys)
      setting->SetRepeat(key, interval, delay);
  }
  void RepeatRange(int32_t first, int32_t last, float interval, float delay) {
    for (int32_t key = first; key <= last; ++key)
      Repeat({key}, interval, delay);
  }
  void Hold(int32_t key, float seconds) {
    traits_.template GetExtensionSetting<KSUI::KSUserInputHoldDetectorSetting>(false)->SetHoldTime(key, seconds);
  }

private:
  InputTraits& traits_;
};

} // namespace

void BuildDefaultProfile(PadProf& profile, const PadConfig* config) {
  if (profile.GetMapper() == nullptr || profile.GetTraits() == nullptr) return;
  {
    Mapping m(*profile.GetMapper(), config);
    // Cross: XInput directions, then the hat.
    for (const int32_t base : {0, 4}) {
      m.Keys(base + 0, {kUp});
      m.Keys(base + 1, {kDown});
      m.Keys(base + 2, {kLeft});
      m.Keys(base + 3, {kRight});
      m.Directions(base + 0, base + 1, base + 2, base + 3, kHatX, kHatY);
    }
    // Face buttons.
    m.Keys(8, {kY, DI(1)});
    m.Keys(9, {kA, DI(2)});
    m.Keys(10, {kX, DI(0)});
    m.Keys(11, {kB, DI(3)});
    // Shoulders, triggers and stick clicks, then their pressed copies.
    for (const int32_t base : {12, 18}) {
      m.Keys(base + 0, {kLB, DI(4)});
      m.Keys(base + 1, {kRB, DI(5)});
      m.Trigger(base + 2, kLT);
      m.Keys(base + 2, {DI(6)});
      m.Trigger(base + 3, kRT);
      m.Keys(base + 3, {DI(7)});
      m.Keys(base + 4, {kLeftThumb, DI(8)});
      m.Keys(base + 5, {kRightThumb, DI(9)});
    }
    // Select (with its keyboard entry) and start.
    m.Keys(24, {kBack, DI(10)});
    m.Config(24, 4, 1);
    m.Keys(25, {kStart, DI(11)});
    m.Keys(46, {kA, DI(2)});
    // Stick directions.
    m.Directions(26, 27, 28, 29, kLSX, kLSY);
    m.Directions(30, 31, 32, 33, kRSX, kRSY);
    m.Directions(30, 31, 32, 33, kDZ, kDRz);
    // Cross or left stick.
    m.Keys(34, {kUp});
    m.Keys(35, {kDown});
    m.Keys(36, {kLeft});
    m.Keys(37, {kRight});
    m.Directions(34, 35, 36, 37, kHatX, kHatY);
    m.Directions(34, 35, 36, 37, kLSX, kLSY);
    // Cross or either stick.
    m.Keys(38, {kUp});
    m.Keys(39, {kDown});
    m.Keys(40, {kLeft});
    m.Keys(41, {kRight});
    m.Directions(38, 39, 40, 41, kHatX, kHatY);
    m.Directions(38, 39, 40, 41, kLSX, kLSY);
    m.Directions(38, 39, 40, 41, kRSX, kRSY);
    m.Directions(38, 39, 40, 41, kDZ, kDRz);
    // Confirm, cancel and the plain face buttons.
    m.Keys(42, {kA, DI(2)});
    m.Keys(43, {kB, DI(3)});
    m.Keys(44, {kY, DI(1)});
    m.Keys(45, {kX, DI(0)});

    // Analog keys.
    m.Analog(0, kUp, 1.0f);
    m.Analog(1, kDown, 1.0f);
    m.Analog(2, kLeft, 1.0f);
    m.Analog(3, kRight, 1.0f);
    m.Axis(4, {kLSX});
    m.Axis(5, {kLSY});
    m.Axis(6, {kRSX, kDZ});
    m.Axis(7, {kRSY, kDRz});
    m.Analog(8, kLB, 1.0f);
    m.Analog(8, DI(4), 1.0f);
    m.Analog(9, kRB, 1.0f);
    m.Analog(9, DI(5), 1.0f);
    m.Axis(10, {kLT});
    m.Analog(10, DI(6), 1.0f);
    m.Axis(11, {kRT});
    m.Analog(11, DI(7), 1.0f);
  }
  Settings s(*profile.GetTraits());
  s.Physical(kLSX, 0.25f, kLSY, 0.25f, 1.0f);
  s.Physical(kLSY, 0.25f, kLSX, 0.25f, 1.0f);
  s.Physical(kRSX, 0.25f, kRSY, 0.25f, 1.0f);
  s.Physical(kRSY, 0.25f, kRSX, 0.25f, 1.0f);
  s.Physical(kDZ, 0.25f, kDRz, 0.25f, 1.0f);
  s.Physical(kDRz, 0.25f, kDZ, 0.25f, -1.0f);
  s.Physical(kLT, 1.0f);
  s.Physical(kRT, 1.0f);
  for (int32_t key = 4; key <= 11; ++key)
    s.StickAxis(key);
  for (const auto& [a, b] : {std::pair{0, 1},
                             {2, 3},
                             {4, 5},
                             {6, 7},
                             {8, 9},
                             {10, 11},
                             {26, 27},
                             {28, 29},
                             {30, 31},
                             {32, 33},
                             {34, 35},
                             {36, 37},
                             {38, 39},
                             {40, 41}})
    s.Exclusion(a, b);
  s.PressRange(4, 11);
  s.PressRange(18, 25);
  s.Press({42, 43});
  s.RepeatRange(0, 3, kRepeatInterval, kRepeatDelay);
  s.RepeatRange(8, 11, kRepeatInterval, kRepeatDelay);
  s.RepeatRange(26, 41, kRepeatInterval, kRepeatDelay);
}

void BuildDbgCamProfile(PadProf& profile, const PadConfig* config) {
  if (profile.GetMapper() == nullptr || profile.GetTraits() == nullptr) return;
  {
    Mapping m(*profile.GetMapper(), config);
    m.Keys(113, {kRB, DI(5)});
    m.Keys(114, {kLB, DI(4)});
    m.Keys(115, {kRightThumb, DI(9)});
    m.Keys(116, {kLeftThumb, DI(8)});
    m.Keys(117, {kY, DI(1)});
    m.Keys(118, {kStart, DI(11)});
    m.Keys(119, {kLeftThumb, DI(8)});
    m.Keys(120, {kRightThumb, DI(9)});
    m.Keys(121, {kA, DI(2)});
    m.Keys(122, {kB, DI(3)});
    m.Keys(123, {kA, DI(2)});
    m.Keys(124, {kB, DI(3)});
    m.Keys(125, {kY, DI(1)});
    m.Keys(126, {kX, DI(0)});
    m.Keys(127, {kRB, DI(5)});
    m.Keys(128, {kLB, DI(4)});
    // Yaw left, yaw right, pitch up, pitch down.
    m.Keys(129, {kLeft});
    m.Keys(130, {kRight});
    m.Keys(131, {kUp});
    m.Keys(132, {kDown});
    m.Directions(131, 132, 129, 130, kHatX, kHatY);

    m.Axis(22, {kLSY});
    m.Axis(23, {kLSX});
    m.Axis(24, {kRT});
    m.Analog(24, DI(7), 1.0f);
    m.Axis(25, {kLT});
    m.Analog(25, DI(6), 1.0f);
    m.Axis(26, {kRSX, kDZ});
    m.Axis(27, {kRSY, kDRz});
  }
  Settings s(*profile.GetTraits());
  // Rz is not inverted in this profile.
  for (const int32_t key : {kLSX, kLSY, kRSX, kRSY, kDZ, kDRz, kLT, kRT})
    s.Physical(key, 1.0f);
  for (const int32_t key : {24, 25, 23, 22, 26, 27})
    s.StickAxis(key);
  s.Repeat({121, 122, 127, 128}, kRepeatInterval, kRepeatDelay);
  s.Press({116, 117, 118, 120, 125, 126});
}

void BuildDbgMenuProfile(PadProf& profile, const PadConfig* config) {
  if (profile.GetMapper() == nullptr || profile.GetTraits() == nullptr) return;
  {
    Mapping m(*profile.GetMapper(), config);
    // Cross, pressed cross, held cross.
    for (const int32_t base : {184, 188, 192}) {
      m.Keys(base + 0, {kUp});
      m.Keys(base + 1, {kDown});
      m.Keys(base + 2, {kLeft});
      m.Keys(base + 3, {kRight});
      m.Directions(base + 0, base + 1, base + 2, base + 3, kHatX, kHatY);
    }
    // Face buttons, then held.
    for (const int32_t base : {196, 200}) {
      m.Keys(base + 0, {kY, DI(1)});
      m.Keys(base + 1, {kA, DI(2)});
      m.Keys(base + 2, {kX, DI(0)});
      m.Keys(base + 3, {kB, DI(3)});
    }
    m.Keys(204, {kLB, DI(4)});
    m.Keys(205, {kRB, DI(5)});
    m.Trigger(206, kLT);
    m.Keys(206, {DI(6)});
    m.Trigger(207, kRT);
    m.Keys(207, {DI(7)});
    m.Keys(208, {kLeftThumb, DI(8)});
    m.Keys(209, {kRightThumb, DI(9)});
    m.Keys(210, {kLB, DI(4)});
    m.Keys(211, {kRB, DI(5)});
    m.Trigger(212, kLT);
    m.Keys(212, {DI(6)});
    m.Trigger(213, kRT);
    m.Keys(213, {DI(7)});
    m.Keys(214, {kBack, DI(10)});
    m.Keys(215, {kStart, DI(11)});
    m.Directions(216, 217, 218, 219, kLSX, kLSY);
    m.Directions(220, 221, 222, 223, kRSX, kRSY);
    m.Directions(220, 221, 222, 223, kDZ, kDRz);
    m.Keys(224, {kA, DI(2)});
    m.Keys(225, {kB, DI(3)});

    m.Axis(28, {kLSX});
    m.Axis(29, {kLSY});
    m.Axis(30, {kRSX, kDZ});
    m.Axis(31, {kRSY, kDRz});
  }
  Settings s(*profile.GetTraits());
  for (const int32_t key : {kLSX, kLSY, kRSX, kRSY, kDZ})
    s.Physical(key, 1.0f);
  s.Physical(kDRz, -1.0f);
  s.Physical(kLT, 1.0f);
  s.Physical(kRT, 1.0f);
  for (int32_t key = 28; key <= 31; ++key)
    s.StickAxis(key);
  for (const auto& [a, b] : {std::pair{184, 185},
                             {186, 187},
                             {188, 189},
                             {190, 191},
                             {196, 197},
                             {198, 199},
                             {216, 217},
                             {218, 219},
                             {220, 221},
                             {222, 223}})
    s.Exclusion(a, b);
  s.PressRange(188, 191);
  s.PressRange(196, 199);
  s.Press({210, 212, 211, 213, 214, 215, 224, 225});
  s.RepeatRange(184, 187, kRepeatInterval, kRepeatDelay);
  s.RepeatRange(196, 199, kRepeatInterval, kRepeatDelay);
  s.RepeatRange(216, 223, kRepeatInterval, kRepeatDelay);
}

namespace {

// The menu directions of the map-walk profile: XInput, the hat as four
// directions and the menu-control entries 5.0 to 5.3.
void MenuDirections(Mapping& m, int32_t up, int32_t down, int32_t left, int32_t right) {
  m.Keys(up, {kUp});
  m.Keys(down, {kDown});
  m.Keys(left, {kLeft});
  m.Keys(right, {kRight});
  m.Directions(up, down, left, right, kHatX, kHatY);
  m.Config(up, 5, 0);
  m.Config(down, 5, 1);
  m.Config(left, 5, 2);
  m.Config(right, 5, 3);
}

void MapWalkDigital(Mapping& m) {
  m.Keys(47, {kRB, DI(5)});
  m.Keys(48, {kLB, DI(4)});
  m.Keys(49, {kUp});
  m.Keys(50, {kDown});
  m.Keys(51, {kLeft});
  m.Keys(52, {kRight});
  m.Keys(53, {kLeftThumb, DI(8)});
  m.Keys(54, {kRightThumb, DI(9), MouseButton(2)});
  m.Config(54, 1, 4);
  m.Keys(55, {kLeftThumb, DI(8)});
  m.Keys(56, {kStart, DI(11)});
  m.Keys(57, {kLeftThumb, DI(8)});
  m.Keys(58, {kRightThumb, DI(9)});
  for (const int32_t key : {59, 65, 85}) {
    m.Keys(key, {kRB, DI(5), MouseButton(0)});
    m.Config(key, 3, 0);
  }
  for (const int32_t key : {60, 66}) {
    m.Trigger(key, kRT);
    m.Keys(key, {DI(7), MouseButton(1)});
    m.Config(key, 3, 1);
  }
  for (const int32_t key : {61, 67, 86}) {
    m.Keys(key, {kLB, DI(4)});
    m.Config(key, 3, 2);
  }
  for (const int32_t key : {62, 63, 68}) {
    m.Trigger(key, kLT);
    m.Keys(key, {DI(6)});
    m.Config(key, 3, 3);
  }
  // 64 has no source.
  m.Keys(69, {kLB, DI(4)});
  m.Config(69, 3, 2);
  m.Keys(70, {kLeftThumb, DI(8)});
  m.Trigger(71, kLT);
  m.Keys(71, {DI(6)});
  m.Keys(72, {kLB, DI(4)});
  m.Trigger(73, kRT);
  m.Keys(73, {DI(7)});
  for (const int32_t key : {74, 77}) {
    m.Keys(key, {kA, DI(2)});
    m.Config(key, 3, 6);
  }
  // 75 has no source.
  for (const int32_t key : {76, 80}) {
    m.Keys(key, {kY, DI(1)});
    m.Config(key, 3, 7);
  }
  m.Keys(78, {kStart, DI(11)});
  m.Config(78, 4, 0);
  m.Keys(79, {kA, DI(2)});
  m.Config(79, 4, 1);
  // Equipment: the hat's one-axis forms and the wheel.
  m.Keys(81, {kRight});
  m.Keys(82, {kLeft});
  m.Horizontal(82, 81, kHatX);
  m.Config(81, 2, 0);
  m.Config(82, 2, 1);
  m.Keys(83, {kDown});
  m.Keys(84, {kUp});
  m.Vertical(84, 83, kHatY);
  m.Config(83, 2, 2);
  m.Config(84, 2, 3);
  m.Vertical(84, 83, kMouseWheel);
  for (const int32_t key : {87, 90}) {
    m.Keys(key, {kX, DI(0)});
    m.Config(key, 3, 4);
  }
  m.Keys(88, {kUp});
  m.Keys(89, {kDown});
  m.Vertical(88, 89, kHatY);
  m.Config(88, 5, 0);
  m.Config(89, 5, 1);
  for (const int32_t key : {91, 92}) {
    m.Keys(key, {kB, DI(3)});
    m.Config(key, 3, 5);
  }
  MenuDirections(m, 93, 94, 95, 96);
  m.Keys(97, {kY, DI(1)});
  m.Keys(98, {kB, DI(3)});
  m.Keys(99, {kX, DI(0)});
  m.Keys(100, {kA, DI(2)});
  m.Keys(101, {kLB, DI(4)});
  m.Keys(102, {kRB, DI(5)});
  m.Trigger(103, kLT);
  m.Keys(103, {DI(6)});
  m.Trigger(104, kRT);
  m.Keys(104, {DI(7)});
  // Pressed buttons: A, B, X, Y, LB, LT, RB, RT.
  m.Keys(105, {kA, DI(2)});
  m.Config(105, 3, 6);
  m.Keys(106, {kB, DI(3)});
  m.Config(106, 3, 5);
  m.Keys(107, {kX, DI(0)});
  m.Config(107, 3, 4);
  m.Keys(108, {kY, DI(1)});
  m.Config(108, 3, 7);
  m.Keys(109, {kLB, DI(4)});
  m.Config(109, 3, 2);
  m.Trigger(110, kLT);
  m.Keys(110, {DI(6)});
  m.Config(110, 3, 3);
  m.Keys(111, {kRB, DI(5), MouseButton(0)});
  m.Config(111, 3, 0);
  m.Trigger(112, kRT);
  m.Keys(112, {DI(7), MouseButton(1)});
  m.Config(112, 3, 1);
}

void MapWalkMenus(Mapping& m) {
  m.Keys(133, {kX, DI(0)});
  m.Config(133, 5, 7);
  // 134 to 137: up, down, right, left.
  MenuDirections(m, 134, 135, 137, 136);
  m.Keys(138, {kUp});
  m.Keys(139, {kDown});
  m.Vertical(138, 139, kHatY);
  m.Config(138, 5, 0);
  m.Config(139, 5, 1);
  m.Keys(140, {kRight});
  m.Keys(141, {kLeft});
  m.Horizontal(141, 140, kHatX);
  m.Config(140, 5, 3);
  m.Config(141, 5, 2);
  MenuDirections(m, 142, 143, 144, 145);
  MenuDirections(m, 146, 147, 148, 149);
  m.Keys(150, {kA, DI(2)});
  m.Config(150, 5, 4);
  m.Keys(151, {kB, DI(3)});
  m.Config(151, 5, 5);
  m.Keys(152, {kLB, DI(4)});
  m.Config(152, 5, 8);
  m.Keys(153, {kRB, DI(5)});
  m.Config(153, 5, 9);
  for (const int32_t key : {154, 177}) {
    m.Keys(key, {kStart, DI(11)});
    m.Config(key, 4, 0);
  }
  for (const int32_t key : {155, 159, 161, 163, 165, 179}) {
    m.Keys(key, {kY, DI(1)});
    m.Config(key, 5, 6);
  }
  m.Keys(156, {kBack, DI(10)});
  m.Config(156, 4, 1);
  for (const int32_t key : {157, 168, 172}) {
    m.Keys(key, {kRB, DI(5)});
    m.Config(key, 5, 8);
  }
  for (const int32_t key : {158, 169, 173}) {
    m.Keys(key, {kLB, DI(4)});
    m.Config(key, 5, 9);
  }
  for (const int32_t key : {160, 162, 164, 166, 167, 178, 183}) {
    m.Keys(key, {kX, DI(0)});
    m.Config(key, 5, 7);
  }
  m.Trigger(170, kRT);
  m.Keys(170, {DI(7)});
  m.Trigger(171, kLT);
  m.Keys(171, {DI(6)});
  m.Keys(174, {kRight});
  m.Keys(175, {kLeft});
  m.Horizontal(175, 174, kHatX);
  m.Config(174, 5, 3);
  m.Config(175, 5, 2);
  for (const int32_t key : {176, 180, 182}) {
    m.Keys(key, {kA, DI(2)});
    m.Config(key, 5, 4);
  }
  m.Keys(181, {kB, DI(3)});
  m.Config(181, 5, 5);
  m.Keys(226, {MouseButton(1)});
  m.Keys(227, {kLeftShiftKey, kRightShiftKey});
}

void MapWalkAnalog(Mapping& m) {
  for (const int32_t key : {16, 21}) {
    m.Axis(key, {kLSY});
    m.ConfigAnalog(key, 0, 0, 1.0f);
    m.ConfigAnalog(key, 0, 1, -1.0f);
    m.ConfigAnalog(key, 0, 4, 0.5f);
    m.ConfigAnalog(key, 0, 5, -0.5f);
  }
  for (const int32_t key : {17, 20}) {
    m.Axis(key, {kLSX});
    m.ConfigAnalog(key, 0, 3, -1.0f);
    m.ConfigAnalog(key, 0, 2, 1.0f);
    m.ConfigAnalog(key, 0, 7, -0.5f);
    m.ConfigAnalog(key, 0, 6, 0.5f);
  }
  m.Axis(18, {kRSX, kDZ});
  m.ConfigAnalog(18, 1, 3, -1.0f);
  m.ConfigAnalog(18, 1, 2, 1.0f);
  m.Axis(18, {kMouseX});
  m.Axis(19, {kRSY, kDRz});
  m.ConfigAnalog(19, 1, 0, 1.0f);
  m.ConfigAnalog(19, 1, 1, -1.0f);
  m.Axis(19, {kMouseY});
}

} // namespace

void BuildMapWalkProfile(PadProf& profile, const PadConfig* config) {
  if (profile.GetMapper() == nullptr || profile.GetTraits() == nullptr) return;
  {
    Mapping m(*profile.GetMapper(), config);
    MapWalkDigital(m);
    MapWalkMenus(m);
    MapWalkAnalog(m);
  }
  Settings s(*profile.GetTraits());
  for (const int32_t key : {kLSX, kLSY, kRSX, kRSY, kDZ})
    s.Physical(key, 1.0f);
  s.Physical(kDRz, -1.0f);
  s.Physical(kMouseX, 1.0f);
  s.Physical(kMouseY, -1.0f);
  s.Physical(kMouseWheel, 1.0f);
  for (const int32_t key : {11, 12, 14, 15})
    s.Physical(key, 1.0f);
  for (const int32_t key : {17, 16, 18, 19, 20, 21})
    s.IdentityAxis(key);
  s.Repeat({134, 135, 136, 137, 152, 153, 168, 169}, kMenuRepeatInterval, kMenuRepeatDelay);
  s.Repeat({138, 139, 172, 173, 174, 175}, kFastRepeatInterval, kSlowStartDelay);
  s.Repeat({140, 141}, kFastRepeatInterval, kQuickStartDelay);
  s.Hold(53, 1.0f);
  s.Hold(70, 0.1f);
  s.Hold(79, 0.0f);
  s.Press({49, 50, 51, 52, 56, 58, 64, 77, 69, 92, 74, 80, 81, 82, 76, 78, 150, 151, 80, 83, 84, 75});
  s.PressRange(105, 112);
  s.Press({133});
  s.PressRange(142, 145);
  s.Press({154, 155, 159, 156, 157, 158, 160, 183});
  s.PressRange(161, 167);
  s.Press({170, 171, 180, 181, 182, 53, 54, 70, 55});
}

void BuildPadProfile(int32_t index, PadProf& profile, const PadConfig* config) {
  switch (index) {
  case 0:
    BuildDefaultProfile(profile, config);
    break;
  case 1:
    BuildDbgCamProfile(profile, config);
    break;
  case 2:
    BuildDbgMenuProfile(profile, config);
    break;
  case 3:
    BuildMapWalkProfile(profile, config);
    break;
  default:
    break;
  }
}

} // namespace NS_PYRN

// Implements the pad tape: its parser (every line checked before anything is
// played), its player on the platform frame tick and its recording.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/fs/FileContents.h"
#include "platform/pad/HubState.h"
#include "platform/pad/PadTape.h"

namespace platform::pad {

namespace {

constexpr size_t kMaxLine = 200;
constexpr uint64_t kMaxTape = 16u << 20;

enum class TapeKind : uint8_t {
  SlotButton,
  SlotAxis,
  Key,
  MouseMove,
  MouseButton,
  JoyButton,
  JoyAxis,
  JoyPov,
  Plug,
  Unplug,
  Focus
};
enum class Action : uint8_t { Up, Down, Tap };

struct Event {
  uint32_t frame = 0;
  TapeKind kind = TapeKind::Focus;
  std::string device; // "pad0", "joy3"
  int32_t control = 0;
  int32_t value = 0;
  std::string text; // the line as recorded
};

struct Named {
  const char* name;
  int32_t value;
};

constexpr Named kSlotButtons[] = {{"A", kPadA},
                                  {"B", kPadB},
                                  {"X", kPadX},
                                  {"Y", kPadY},
                                  {"Start", kPadStart},
                                  {"Back", kPadBack},
                                  {"LB", kPadLeftShoulder},
                                  {"RB", kPadRightShoulder},
                                  {"LS", kPadLeftThumb},
                                  {"RS", kPadRightThumb},
                                  {"Up", kPadUp},
                                  {"Down", kPadDown},
                                  {"Left", kPadLeft},
                                  {"Right", kPadRight}};
constexpr Named kSlotAxes[] = {{"LX", 0}, {"LY", 1}, {"RX", 2}, {"RY", 3}, {"LT", 4}, {"RT", 5}};
constexpr Named kJoyAxes[] = {{"x", 0}, {"y", 1}, {"z", 2}, {"rx", 3}, {"ry", 4}, {"rz", 5}};

const Named* Find(const Named* table, size_t n, std::string_view name) {
  for (size_t i = 0; i < n; ++i)
    if (name == table[i].name) return &table[i];
  return nullptr;
}

// A decimal number with an optional minus, within [lo, hi].
bool ParseNumber(std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
  if (text.empty() || text.size() > 11) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

bool IsSlotName(std::string_view d) { return d.size() == 4 && d.substr(0, 3) == "pad" && d[3] >= '0' && d[3] <= '3'; }
bool IsJoyName(std::string_view d) {
  if (d.size() < 4 || d.size() > 6 || d.substr(0, 3) != "joy") return false;
  return std::all_of(d.begin() + 3, d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParseAction(std::string_view text, bool allowTap, Action* out) {
  if (text == "down")
    *out = Action::Down;
  else if (text == "up")
    *out = Action::Up;
  else if (allowTap && text == "tap")
    *out = Action::Tap;
  else
    return false;
  return true;
}

// One line into an event; the message names what is wrong.
bool ParseLine(std::string_view line, Event* e, std::string* message) {
  std::vector<std::string_view> t;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
      ++i;
    if (i > start) t.push_back(line.substr(start, i - start));
  }
  auto fail = [&](const char* why) {
    *message = why;
    return false;
  };
  if (t.size() != 3 && t.size() != 4) return fail("expected 3 or 4 fields");
  int64_t frame = 0;
  if (!ParseNumber(t[0], 0, 0xFFFFFFFFll, &frame) || t[0][0] == '-') return fail("bad frame number");
  e->frame = static_cast<uint32_t>(frame);
  const std::string_view d = t[1];
  if (d == "focus" || d == "plug" || d == "unplug") {
    if (t.size() != 3) return fail("expected 3 fields");
    if (d == "focus") {
      if (t[2] != "on" && t[2] != "off") return fail("focus is on or off");
      e->kind = TapeKind::Focus;
      e->value = t[2] == "on";
      return true;
    }
    if (!IsSlotName(t[2]) && !IsJoyName(t[2])) return fail("unknown device");
    e->kind = d == "plug" ? TapeKind::Plug : TapeKind::Unplug;
    e->device = std::string(t[2]);
    return true;
  }
  if (t.size() != 4) return fail("expected 4 fields");
  const std::string_view c = t[2], v = t[3];
  int64_t n = 0;
  Action a;
  if (IsSlotName(d)) {
    e->device = std::string(d);
    if (const Named* b = Find(kSlotButtons, std::size(kSlotButtons), c)) {
      if (!ParseAction(v, false, &a)) return fail("bad button action");
      e->kind = TapeKind::SlotButton;
      e->control = b->value;
      e->value = a == Action::Down;
      return true;
    }
    if (const Named* x = Find(kSlotAxes, std::size(kSlotAxes), c)) {
      const bool trigger = x->value >= 4;
      if (!ParseNumber(v, trigger ? 0 : -32768, trigger ? 255 : 32767, &n)) return fail("bad number");
      e->kind = TapeKind::SlotAxis;
      e->control = x->value;
      e->value = static_cast<int32_t>(n);
      return true;
    }
    return fail("unknown control");
  }
  if (d == "key") {
    uint32_t count = 0;
    const KeyTableEntry* keys = GetKeyTable(&count);
    const KeyTableEntry* key = nullptr;
    for (uint32_t k = 0; k < count; ++k)
      if (c == keys[k].name) key = &keys[k];
    if (!key) return fail("unknown control");
    if (!ParseAction(v, true, &a)) return fail("bad key action");
    e->kind = TapeKind::Key;
    e->control = key->virtualKey;
    e->value = static_cast<int32_t>(a);
    return true;
  }
  if (d == "mouse") {
    if (c == "dx" || c == "dy" || c == "wheel") {
      if (!ParseNumber(v, INT32_MIN, INT32_MAX, &n)) return fail("bad number");
      e->kind = TapeKind::MouseMove;
      e->control = c == "dx" ? 0 : c == "dy" ? 1 : 2;
      e->value = static_cast<int32_t>(n);
      return true;
    }
    if (c.size() == 2 && c[0] == 'b' && c[1] >= '0' && c[1] <= '7') {
      if (!ParseAction(v, false, &a)) return fail("bad button action");
      e->kind = TapeKind::MouseButton;
      e->control = c[1] - '0';
      e->value = a == Action::Down;
      return true;
    }
    return fail("unknown control");
  }
  if (IsJoyName(d)) {
    e->device = std::string(d);
    if (const Named* x = Find(kJoyAxes, std::size(kJoyAxes), c)) {
      if (!ParseNumber(v, 0, 65535, &n)) return fail("bad number");
      e->kind = TapeKind::JoyAxis;
      e->control = x->value;
      e->value = static_cast<int32_t>(n);
      return true;
    }
    if (c == "pov") {
      if (v == "centre") {
        n = -1;
      } else if (!ParseNumber(v, 0, 35999, &n)) {
        return fail("bad number");
      }
      e->kind = TapeKind::JoyPov;
      e->value = static_cast<int32_t>(n);
      return true;
    }
    if (c.size() >= 2 && c.size() <= 3 && c[0] == 'b' && ParseNumber(c.substr(1), 0, 31, &n) && c[1] != '-') {
      if (!ParseAction(v, false, &a)) return fail("bad button action");
      e->kind = TapeKind::JoyButton;
      e->control = static_cast<int32_t>(n);
      e->value = a == Action::Down;
      return true;
    }
    return fail("unknown control");
  }
  return fail("unknown device");
}

bool Parse(const char* text, uint64_t size, std::vector<Event>* events, TapeError* error) {
  auto refuse = [&](uint32_t line, const std::string& why) {
    if (error) {
      error->line = line;
      error->message = why;
    }
    events->clear();
    return false;
  };
  if (size > kMaxTape) return refuse(0, "tape too large");
  uint32_t line = 0;
  uint64_t i = 0;
  uint32_t lastFrame = 0;
  while (i < size) {
    ++line;
    uint64_t end = i;
    while (end < size && text[end] != '\n')
      ++end;
    std::string_view l(text + i, static_cast<size_t>(end - i));
    i = end + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.size() > kMaxLine) return refuse(line, "line too long");
    for (char ch : l)
      if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || static_cast<unsigned char>(ch) > 0x7E)
        return refuse(line, "not text");
    const size_t first = l.find_first_not_of(" \t");
    if (first == std::string_view::npos || l[first] == '#') continue;
    Event e;
    std::string why;
    if (!ParseLine(l, &e, &why)) return refuse(line, why);
    if (!events->empty() && e.frame < lastFrame) return refuse(line, "frame goes backwards");
    lastFrame = e.frame;
    e.text = std::string(l.substr(first));
    events->push_back(std::move(e));
  }
  return true;
}

struct Player {
  std::mutex lock;
  PadConfig config;
  std::vector<Event> events;
  size_t next = 0;
  uint32_t tick = 0;
  bool playing = false;
  std::vector<std::pair<uint32_t, uint32_t>> tapsToRelease; // frame, virtual key
  std::FILE* record = nullptr;
};

Player& GetPlayer() {
  static Player* const player = new Player();
  return *player;
}

void Apply(const Event& e) {
  using namespace detail;
  switch (e.kind) {
  case TapeKind::SlotButton:
  case TapeKind::SlotAxis: {
    const uint32_t slot = static_cast<uint32_t>(e.device[3] - '0');
    PadSlotState s;
    if (GetPadSlotState(slot, &s) != kPadSlotSuccess) return;
    if (e.kind == TapeKind::SlotButton) {
      s.buttons = static_cast<uint16_t>(e.value ? (s.buttons | e.control) : (s.buttons & ~e.control));
    } else {
      switch (e.control) {
      case 0:
        s.thumbLX = static_cast<int16_t>(e.value);
        break;
      case 1:
        s.thumbLY = static_cast<int16_t>(e.value);
        break;
      case 2:
        s.thumbRX = static_cast<int16_t>(e.value);
        break;
      case 3:
        s.thumbRY = static_cast<int16_t>(e.value);
        break;
      case 4:
        s.leftTrigger = static_cast<uint8_t>(e.value);
        break;
      default:
        s.rightTrigger = static_cast<uint8_t>(e.value);
        break;
      }
    }
    SetPadSlotState(slot, s);
    return;
  }
  case TapeKind::Key:
    SetKeyDown(static_cast<uint32_t>(e.control), e.value != static_cast<int32_t>(Action::Up));
    return;
  case TapeKind::MouseMove:
    MoveMouse(e.control == 0 ? e.value : 0, e.control == 1 ? e.value : 0, e.control == 2 ? e.value : 0);
    return;
  case TapeKind::MouseButton:
    SetMouseButton(static_cast<uint32_t>(e.control), e.value != 0);
    return;
  case TapeKind::JoyAxis:
    SetControllerAxis(FindController(e.device.c_str()), static_cast<uint32_t>(e.control), e.value);
    return;
  case TapeKind::JoyButton:
    SetControllerButton(FindController(e.device.c_str()), static_cast<uint32_t>(e.control), e.value != 0);
    return;
  case TapeKind::JoyPov:
    SetControllerPov(FindController(e.device.c_str()), e.value < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.value));
    return;
  case TapeKind::Plug:
  case TapeKind::Unplug: {
    const bool plug = e.kind == TapeKind::Plug;
    if (IsSlotName(e.device)) {
      SetPadSlotConnected(static_cast<uint32_t>(e.device[3] - '0'), plug);
      return;
    }
    const Guid g = FindController(e.device.c_str());
    if (plug)
      ReplugController(g);
    else
      UnplugController(g);
    return;
  }
  case TapeKind::Focus:
    SetFocus(e.value != 0);
    return;
  }
}

void CloseRecord(Player& p) {
  if (p.record) std::fclose(p.record);
  p.record = nullptr;
}

bool Start(Player& p, std::vector<Event> events) {
  p.events = std::move(events);
  p.next = 0;
  p.tick = 0;
  p.playing = true;
  p.tapsToRelease.clear();
  return true;
}

} // namespace

namespace detail {

void RunTapeTick() {
  Player& p = GetPlayer();
  std::vector<Event> due;
  std::vector<uint32_t> releases;
  {
    std::lock_guard guard(p.lock);
    if (!p.playing) return;
    const uint32_t frame = p.tick++;
    for (auto it = p.tapsToRelease.begin(); it != p.tapsToRelease.end();) {
      if (it->first <= frame) {
        releases.push_back(it->second);
        it = p.tapsToRelease.erase(it);
      } else {
        ++it;
      }
    }
    while (p.next < p.events.size() && p.events[p.next].frame <= frame) {
      const Event& e = p.events[p.next++];
      due.push_back(e);
      if (e.kind == TapeKind::Key && e.value == static_cast<int32_t>(Action::Tap))
        p.tapsToRelease.emplace_back(frame + 1, static_cast<uint32_t>(e.control));
      if (p.record) {
        std::fputs(e.text.c_str(), p.record);
        std::fputc('\n', p.record);
      }
    }
    if (p.record) std::fflush(p.record);
  }
  // Applied without the player's lock: the hub takes its own.
  for (uint32_t key : releases)
    SetKeyDown(key, false);
  for (const Event& e : due)
    Apply(e);
}

void ResetTape() {
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  CloseRecord(p);
  p.events.clear();
  p.next = 0;
  p.tick = 0;
  p.playing = false;
  p.tapsToRelease.clear();
  p.config = PadConfig();
}

} // namespace detail

bool ParsePadTape(const char* text, uint64_t size, TapeError* error) {
  std::vector<Event> events;
  if (!text && size) return false;
  return Parse(text ? text : "", size, &events, error);
}

bool PlayPadTape(const char* text, TapeError* error) {
  std::vector<Event> events;
  if (!Parse(text ? text : "", text ? std::strlen(text) : 0, &events, error)) return false;
  detail::GetHub(); // the hub's tick subscription plays the tape
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  return Start(p, std::move(events));
}

bool SetPadConfig(const PadConfig& config, TapeError* error) {
  std::vector<Event> events;
  if (!config.tape.empty()) {
    std::string text;
    if (!os::ReadFileContents(config.tape.c_str(), kMaxTape, text)) {
      if (error) *error = TapeError{0, "cannot read " + config.tape};
      return false;
    }
    if (!Parse(text.data(), text.size(), &events, error)) return false;
  }
  detail::GetHub();
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  CloseRecord(p);
  p.config = config;
  if (!config.recordTo.empty()) {
    p.record = std::fopen(config.recordTo.c_str(), "wb");
    if (!p.record) {
      if (error) *error = TapeError{0, "cannot write " + config.recordTo};
      return false;
    }
  }
  if (config.tape.empty() && config.recordTo.empty()) {
    p.playing = false;
    p.events.clear();
    return true;
  }
  return Start(p, std::move(events));
}

const PadConfig& GetPadConfig() { return GetPlayer().config; }

bool ApplyPadSetting(const char* key, const char* value) {
  if (!key || !value) return false;
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  if (std::strcmp(key, "Platform.Pad.Tape") == 0) {
    p.config.tape = value;
    return true;
  }
  if (std::strcmp(key, "Platform.Pad.RecordTo") == 0) {
    p.config.recordTo = value;
    return true;
  }
  return false;
}

uint32_t PendingTapeEvents() {
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  return static_cast<uint32_t>(p.events.size() - p.next);
}

} // namespace platform::pad

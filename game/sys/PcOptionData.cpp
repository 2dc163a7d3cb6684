// This file implements the PC option record and its seam.
#include "game/sys/PcOptionData.h"

#include <atomic>
#include <iterator>

#include "platform/os/window/Window.h"

namespace NS_PYRN {

namespace {

// Ini entries 16 to 53.
constexpr uint32_t kDefaultBindings[kPcKeyConfigCount] = {
    87, 83, 68,      65, 262231, 262227, 262212, 262209,         // move
    73, 75, 76,      74, 79,                                     // camera
    86, 67, 70,      82,                                         // equipment
    72, 85, 1048576, 9,  69,     32,     81,     65536,          // action
    35, 71, 36,                                                  // menu display
    38, 40, 37,      39, 13,     8,      45,     46,     33, 34, // menu control
};
static_assert(std::size(kDefaultBindings) == kPcKeyConfigCount);

constexpr int32_t kFallbackWidth = 1280;
constexpr int32_t kFallbackHeight = 720;

int32_t ScreenSize(int32_t metric, int32_t fallback) {
  const int32_t value = platform::os::GetSystemMetric(metric);
  return value > 0 ? value : fallback;
}

std::atomic<PcOptionData* (*)()> g_Source{nullptr};

} // namespace

uint32_t PcOptionData::DefaultBindingValue(int32_t index) {
  return index >= 0 && index < kPcKeyConfigCount ? kDefaultBindings[index] : 0;
}

void PcOptionData::LoadDefaults() {
  const int32_t width = ScreenSize(platform::os::kSmCxScreen, kFallbackWidth);
  const int32_t height = ScreenSize(platform::os::kSmCyScreen, kFallbackHeight);
  const int32_t display[10] = {0, 0, 0, width, height, width, height, 32, 6, 60};
  for (int32_t i = 0; i < 10; ++i)
    display_[i] = display[i];
  verticalSync_ = true;
  blur_ = true;
  antialiasing_ = 3;
  depthOfField_ = true;
  ambientOcclusion_ = true;
  for (int32_t i = 0; i < kPcKeyConfigCount; ++i) {
    bindings_[i] = PcKeyConfigEntry{};
    SetBindingValue(i, kDefaultBindings[i]);
  }
}

int32_t PcOptionData::GetPcOption(int32_t kind) const {
  if (kind >= kPcOptionWindowMode && kind <= kPcOptionRefreshRate) return display_[kind];
  switch (kind) {
  case kPcOptionBlur:
    return blur_ ? 1 : 0;
  case kPcOptionAntialiasing:
    return antialiasing_;
  case kPcOptionDepthOfField:
    return depthOfField_ ? 1 : 0;
  case kPcOptionAmbientOcclusion:
    return ambientOcclusion_ ? 1 : 0;
  case kPcOptionVerticalSync:
    return verticalSync_ ? 1 : 0;
  default:
    return 0;
  }
}

void PcOptionData::SetPcOption(int32_t kind, int32_t value) {
  if (kind >= kPcOptionWindowMode && kind <= kPcOptionRefreshRate) {
    display_[kind] = value;
    return;
  }
  switch (kind) {
  case kPcOptionBlur:
    blur_ = value != 0;
    break;
  case kPcOptionAntialiasing:
    antialiasing_ = value;
    break;
  case kPcOptionDepthOfField:
    depthOfField_ = value != 0;
    break;
  case kPcOptionAmbientOcclusion:
    ambientOcclusion_ = value != 0;
    break;
  case kPcOptionVerticalSync:
    verticalSync_ = value != 0;
    break;
  default:
    break;
  }
}

uint32_t PcOptionData::GetBindingValue(int32_t index) const {
  if (index < 0 || index >= kPcKeyConfigCount) return 0;
  const PcKeyConfigEntry& slot = bindings_[index];
  const uint32_t high = slot.modifiers & 0x0Fu;      // value bits 18 to 21
  const uint32_t low = (slot.modifiers >> 4) & 0x3u; // value bits 16 and 17
  return uint32_t{slot.key} | (low << 16) | (high << 18);
}

void PcOptionData::SetBindingValue(int32_t index, uint32_t value) {
  if (index < 0 || index >= kPcKeyConfigCount) return;
  PcKeyConfigEntry& slot = bindings_[index];
  slot.key = static_cast<uint16_t>(value & 0xFFFFu);
  const auto bits = static_cast<uint8_t>(((value >> 18) & 0x0Fu) | (((value >> 16) & 0x3u) << 4));
  // The top two bits of the byte are not the binding's.
  slot.modifiers = static_cast<uint8_t>((slot.modifiers & 0xC0u) | bits);
}

PcOptionData* GetPcOptionData() {
  if (PcOptionData * (*source)() = g_Source.load(std::memory_order_acquire))
    if (PcOptionData* owned = source()) return owned;
  // Immortal, like the other process-wide records read from exit-time code.
  static PcOptionData* const defaults = new PcOptionData;
  return defaults;
}

void SetPcOptionDataSource(PcOptionData* (*source)()) { g_Source.store(source, std::memory_order_release); }

} // namespace NS_PYRN

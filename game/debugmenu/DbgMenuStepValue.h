#pragma once
// The debug menu's rule for stepping a number by one frame's input word:
// reset, one step up or down (ten, a hundred or a thousand steps at once when
// fast steps are on), never past a limit, and round to the other limit only
// when the item allows it, the input grants it for that direction and the
// value already sits on the limit.
#include <cstdint>
#include <type_traits>

namespace NS_PYRN {

// Bits of the menu control's input word.
inline constexpr uint32_t kDbgMenuInputStepUp = 0x0004;
inline constexpr uint32_t kDbgMenuInputStepDown = 0x0008;
inline constexpr uint32_t kDbgMenuInputWrapUp = 0x0040;
inline constexpr uint32_t kDbgMenuInputWrapDown = 0x0080;
inline constexpr uint32_t kDbgMenuInputReset = 0x0100;
inline constexpr uint32_t kDbgMenuInputFactor10 = 0x0200;
inline constexpr uint32_t kDbgMenuInputFactor100 = 0x0400;
inline constexpr uint32_t kDbgMenuInputFast = 0x0800;
inline constexpr uint32_t kDbgMenuInputDecide = 0x1000;

namespace DbgMenuDetail {

// Sums and products are worked out exactly, so that a step that runs past
// the type's range still compares as past the limit: integers of every width
// in 128 bits, floats in float.
__extension__ typedef __int128 ExactInt;
template <class T> using ExactOf = std::conditional_t<std::is_floating_point_v<T>, T, ExactInt>;

} // namespace DbgMenuDetail

template <class T>
void DbgMenuStepValue(uint32_t input, T* target, T minimum, T maximum, T step, T resetValue, bool wrap) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "the menu steps numbers");
  if (!target) return;
  if (input & kDbgMenuInputReset) {
    *target = resetValue;
    return;
  }
  const bool up = (input & kDbgMenuInputStepUp) != 0;
  const bool down = (input & kDbgMenuInputStepDown) != 0;
  if (up == down) return;

  using Exact = DbgMenuDetail::ExactOf<T>;
  Exact amount = static_cast<Exact>(step);
  if (input & kDbgMenuInputFast) {
    if (input & kDbgMenuInputFactor100) amount *= 100;
    if (input & kDbgMenuInputFactor10) amount *= 10;
  }
  const T value = *target;
  const Exact current = static_cast<Exact>(value);
  if (up) {
    const Exact next = current + amount;
    if (next > static_cast<Exact>(maximum) || next < current)
      *target = wrap && (input & kDbgMenuInputWrapUp) && value == maximum ? minimum : maximum;
    else
      *target = static_cast<T>(next);
  } else {
    const Exact next = current - amount;
    if (next < static_cast<Exact>(minimum) || next > current)
      *target = wrap && (input & kDbgMenuInputWrapDown) && value == minimum ? maximum : minimum;
    else
      *target = static_cast<T>(next);
  }
}

} // namespace NS_PYRN

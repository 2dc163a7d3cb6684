#pragma once
// Items bound by address to one variable of a manager: each prints one line,
// its label format applied to the variable's current value, and the
// tweakers step the value by the menu input. Four families that differ in
// whether they edit and where the label and limits live:
//   DbgMenuTweaker          edits; label copied, limits held by the item
//   DbgMenuTemplateTweaker  edits; label and limits in a shared record
//   DbgMenuValLabel         shows; label copied
//   DbgMenuStaticValLabel   shows; label referenced (a literal)
// The label format has exactly one conversion, for the value as a variadic
// argument promotes it (small integers and bools as int, float as double).
// Variables, static labels and parameter records are not owned and must
// outlive the item; a null variable prints "(none)" and ignores input.
// Neither printing nor stepping allocates.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuItem.h"
#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

// One record serves every template tweaker made at a call site (usually a
// function-local static). The label lives on the debug heap.
template <class T> struct DbgMenuTemplateTweakerParam {
  DbgMenuTemplateTweakerParam(const char16_t* labelFormat, T minimumValue, T maximumValue, T stepValue, bool wrapAround,
                              float scale)
      : label(labelFormat, GetDbgMenuHeap()), minimum(minimumValue), maximum(maximumValue), step(stepValue),
        wrap(wrapAround), displayScale(scale) {}

  KSTX::KSWString label;
  T minimum;
  T maximum;
  T step;
  bool wrap;
  float displayScale;
};

namespace DbgMenuDetail {

// The value the line shows for a scale other than 1: the product converted
// back to T, held at T's limits (NaN shows as 0 for integers), so that no
// scale makes an out-of-range conversion.
template <class T> T ScaleForDisplay(T value, float scale) {
  if (scale == 1.0f) return value;
  const double product = static_cast<double>(value) * static_cast<double>(scale);
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(product) || std::isinf(product)) return static_cast<T>(product);
    if (product > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (product < static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    return static_cast<T>(product);
  } else {
    if (std::isnan(product)) return 0;
    // The limits as doubles: max rounds up to a power of two for 64-bit types,
    // so ">=" catches every product that does not fit.
    if (product >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (product <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    return static_cast<T>(product);
  }
}

// Prints one line with the value as the variadic argument the format's one
// conversion reads: a bool as the byte it holds, enumerations as their
// number, everything else as the language promotes it.
template <class T> void PrintValue(DbgMenuDraw& draw, const char16_t* label, const T& value) {
  const char16_t* format = label ? label : u"";
  if constexpr (std::is_same_v<T, bool>) {
    uint8_t byte;
    std::memcpy(&byte, &value, 1);
    draw.PrintF(format, static_cast<int32_t>(byte));
  } else if constexpr (std::is_enum_v<T>) {
    draw.PrintF(format, static_cast<int32_t>(value));
  } else if constexpr (std::is_pointer_v<T>) {
    draw.PrintF(format, static_cast<const void*>(value));
  } else {
    draw.PrintF(format, value);
  }
}

template <class T> void PrintTarget(DbgMenuDraw& draw, const char16_t* label, const T* target) {
  if (target)
    PrintValue(draw, label, *target);
  else
    draw.PrintLine(u"(none)");
}

template <class T> T ReadOrZero(const T* target) { return target ? *target : T{}; }

} // namespace DbgMenuDetail

template <class T> class DbgMenuTweaker : public DbgMenuItem {
public:
  DbgMenuTweaker(const char16_t* label, T* target, T minimum, T maximum, T step, bool wrap, float displayScale)
      : DbgMenuTweaker(label, target, minimum, maximum, step, DbgMenuDetail::ReadOrZero(target), wrap, displayScale) {}

  // Null when the small-object allocator has no block.
  static DbgMenuTweaker* Create(const char16_t* label, T* target, T minimum, T maximum, T step, bool wrap,
                                float displayScale) {
    return new DbgMenuTweaker(label, target, minimum, maximum, step, wrap, displayScale);
  }

  void OnInput(DbgMenuCtrl& ctrl) override { ctrl.DbgMenuStepValue(target_, minimum_, maximum_, step_, reset_, wrap_); }
  void Print(DbgMenuDraw& draw) override {
    if (target_)
      DbgMenuDetail::PrintValue(draw, label_.c_str(), DbgMenuDetail::ScaleForDisplay(*target_, displayScale_));
    else
      draw.PrintLine(u"(none)");
  }

  T GetResetValue() const { return reset_; }
  const char16_t* GetLabelFormat() const { return label_.c_str(); }

protected:
  // For editors whose variable is not yet set when the base is built.
  DbgMenuTweaker(const char16_t* label, T* target, T minimum, T maximum, T step, T resetValue, bool wrap,
                 float displayScale)
      : label_(label, GetDbgMenuHeap()), target_(target), minimum_(minimum), maximum_(maximum), step_(step),
        reset_(resetValue), wrap_(wrap), displayScale_(displayScale) {}

private:
  KSTX::KSWString label_;
  T* target_;
  T minimum_;
  T maximum_;
  T step_;
  T reset_;
  bool wrap_;
  float displayScale_;
};

template <class T> class DbgMenuTemplateTweaker : public DbgMenuItem {
public:
  using Param = DbgMenuTemplateTweakerParam<T>;

  DbgMenuTemplateTweaker(const Param* parameters, T* target)
      : parameters_(parameters), target_(target), reset_(DbgMenuDetail::ReadOrZero(target)) {}

  static DbgMenuTemplateTweaker* Create(const Param* parameters, T* target) {
    return new DbgMenuTemplateTweaker(parameters, target);
  }

  void OnInput(DbgMenuCtrl& ctrl) override {
    if (!parameters_) return;
    ctrl.DbgMenuStepValue(target_, parameters_->minimum, parameters_->maximum, parameters_->step, reset_,
                          parameters_->wrap);
  }
  void Print(DbgMenuDraw& draw) override {
    if (target_ && parameters_)
      DbgMenuDetail::PrintValue(draw, parameters_->label.c_str(),
                                DbgMenuDetail::ScaleForDisplay(*target_, parameters_->displayScale));
    else
      draw.PrintLine(u"(none)");
  }

  T GetResetValue() const { return reset_; }

private:
  const Param* parameters_;
  T* target_;
  T reset_;
};

template <class T> class DbgMenuValLabel : public DbgMenuItem {
public:
  DbgMenuValLabel(const char16_t* label, const T* target) : label_(label, GetDbgMenuHeap()), target_(target) {}

  static DbgMenuValLabel* Create(const char16_t* label, const T* target) { return new DbgMenuValLabel(label, target); }

  void Print(DbgMenuDraw& draw) override { DbgMenuDetail::PrintTarget(draw, label_.c_str(), target_); }

private:
  KSTX::KSWString label_;
  const T* target_;
};

template <class T> class DbgMenuStaticValLabel : public DbgMenuItem {
public:
  DbgMenuStaticValLabel(const char16_t* label, const T* target) : label_(label), target_(target) {}

  static DbgMenuStaticValLabel* Create(const char16_t* label, const T* target) {
    return new DbgMenuStaticValLabel(label, target);
  }

  void Print(DbgMenuDraw& draw) override { DbgMenuDetail::PrintTarget(draw, label_, target_); }

private:
  const char16_t* label_;
  const T* target_;
};

} // namespace NS_PYRN

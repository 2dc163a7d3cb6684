#pragma once
// The value items a second time over one component of a four-float vector,
// one menu line per component (X, Y, Z, W). Editors step a copy of the
// component with the float stepping rule and store the whole vector back in
// one aligned store, so the other three components keep what they hold at
// that moment. Vectors, static labels and parameter records are not owned;
// a null vector prints "(none)" and ignores input.
#include <cstdint>

#include "engine/math/KSVector.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuItem.h"
#include "game/debugmenu/value/DbgMenuValueItems.h"

namespace NS_PYRN {

namespace DbgMenuDetail {

template <int C> float ComponentOf(const KSMT::KS_VECTOR4AL& vector) {
  static_assert(C >= 0 && C < 4, "a vector has four components");
  if constexpr (C == 0) return vector.x;
  if constexpr (C == 1) return vector.y;
  if constexpr (C == 2) return vector.z;
  if constexpr (C == 3) return vector.w;
}

template <int C> float ComponentOrZero(const KSMT::KS_VECTOR4AL* vector) {
  return vector ? ComponentOf<C>(*vector) : 0.0f;
}

// The vector as it is now with one component replaced, stored whole.
template <int C> void StoreComponent(KSMT::KS_VECTOR4AL* vector, float value) {
  KSMT::KS_VECTOR4AL updated = *vector;
  if constexpr (C == 0) updated.x = value;
  if constexpr (C == 1) updated.y = value;
  if constexpr (C == 2) updated.z = value;
  if constexpr (C == 3) updated.w = value;
  *vector = updated;
}

} // namespace DbgMenuDetail

class DbgMenuTweaker_Vec4AL : public DbgMenuItem {
public:
  DbgMenuTweaker_Vec4AL(const char16_t* label, KSMT::KS_VECTOR4AL* vector, float minimum, float maximum, float step,
                        float resetValue, bool wrap, float displayScale)
      : label_(label, GetDbgMenuHeap()), vector_(vector), minimum_(minimum), maximum_(maximum), step_(step),
        reset_(resetValue), wrap_(wrap), displayScale_(displayScale) {}

  void OnInput(DbgMenuCtrl& ctrl) override { StepComponent(ctrl); }
  void Print(DbgMenuDraw& draw) override { PrintComponent(draw); }
  virtual void StepComponent(DbgMenuCtrl& ctrl) = 0;
  virtual void PrintComponent(DbgMenuDraw& draw) = 0;

protected:
  template <int C> void Step(DbgMenuCtrl& ctrl) {
    if (!vector_) return;
    float value = DbgMenuDetail::ComponentOf<C>(*vector_);
    ctrl.DbgMenuStepValue(&value, minimum_, maximum_, step_, reset_, wrap_);
    DbgMenuDetail::StoreComponent<C>(vector_, value);
  }
  template <int C> void PrintScaled(DbgMenuDraw& draw) {
    if (vector_)
      draw.PrintF(label_.c_str(), static_cast<double>(DbgMenuDetail::ComponentOf<C>(*vector_) * displayScale_));
    else
      draw.PrintLine(u"(none)");
  }

private:
  KSTX::KSWString label_;
  KSMT::KS_VECTOR4AL* vector_;
  float minimum_;
  float maximum_;
  float step_;
  float reset_;
  bool wrap_;
  float displayScale_;
};

class DbgMenuTemplateTweaker_Vec4AL : public DbgMenuItem {
public:
  using Param = DbgMenuTemplateTweakerParam<float>;

  DbgMenuTemplateTweaker_Vec4AL(const Param* parameters, KSMT::KS_VECTOR4AL* vector, float resetValue)
      : parameters_(parameters), vector_(vector), reset_(resetValue) {}

  void OnInput(DbgMenuCtrl& ctrl) override { StepComponent(ctrl); }
  void Print(DbgMenuDraw& draw) override { PrintComponent(draw); }
  virtual void StepComponent(DbgMenuCtrl& ctrl) = 0;
  virtual void PrintComponent(DbgMenuDraw& draw) = 0;

protected:
  template <int C> void Step(DbgMenuCtrl& ctrl) {
    if (!vector_ || !parameters_) return;
    float value = DbgMenuDetail::ComponentOf<C>(*vector_);
    ctrl.DbgMenuStepValue(&value, parameters_->minimum, parameters_->maximum, parameters_->step, reset_,
                          parameters_->wrap);
    DbgMenuDetail::StoreComponent<C>(vector_, value);
  }
  template <int C> void PrintScaled(DbgMenuDraw& draw) {
    if (vector_ && parameters_)
      draw.PrintF(parameters_->label.c_str(),
                  static_cast<double>(DbgMenuDetail::ComponentOf<C>(*vector_) * parameters_->displayScale));
    else
      draw.PrintLine(u"(none)");
  }

private:
  const Param* parameters_;
  KSMT::KS_VECTOR4AL* vector_;
  float reset_;
};

class DbgMenuValLabel_Vec4AL : public DbgMenuItem {
public:
  DbgMenuValLabel_Vec4AL(const char16_t* label, const KSMT::KS_VECTOR4AL* vector)
      : label_(label, GetDbgMenuHeap()), vector_(vector) {}

  void Print(DbgMenuDraw& draw) override { PrintComponent(draw); }
  virtual void PrintComponent(DbgMenuDraw& draw) = 0;

protected:
  template <int C> void PrintPlain(DbgMenuDraw& draw) {
    if (vector_)
      draw.PrintF(label_.c_str(), static_cast<double>(DbgMenuDetail::ComponentOf<C>(*vector_)));
    else
      draw.PrintLine(u"(none)");
  }

private:
  KSTX::KSWString label_;
  const KSMT::KS_VECTOR4AL* vector_;
};

class DbgMenuStaticValLabel_Vec4AL : public DbgMenuItem {
public:
  DbgMenuStaticValLabel_Vec4AL(const char16_t* label, const KSMT::KS_VECTOR4AL* vector)
      : label_(label), vector_(vector) {}

  void Print(DbgMenuDraw& draw) override { PrintComponent(draw); }
  virtual void PrintComponent(DbgMenuDraw& draw) = 0;

protected:
  template <int C> void PrintPlain(DbgMenuDraw& draw) {
    if (vector_)
      draw.PrintF(label_ ? label_ : u"", static_cast<double>(DbgMenuDetail::ComponentOf<C>(*vector_)));
    else
      draw.PrintLine(u"(none)");
  }

private:
  const char16_t* label_;
  const KSMT::KS_VECTOR4AL* vector_;
};

// One class per component: C is 0 for x, 1 for y, 2 for z, 3 for w.
template <int C> class DbgMenuTweaker_Vec4AL_Component final : public DbgMenuTweaker_Vec4AL {
public:
  DbgMenuTweaker_Vec4AL_Component(const char16_t* label, KSMT::KS_VECTOR4AL* vector, float minimum, float maximum,
                                  float step, bool wrap, float displayScale)
      : DbgMenuTweaker_Vec4AL(label, vector, minimum, maximum, step, DbgMenuDetail::ComponentOrZero<C>(vector), wrap,
                              displayScale) {}

  // Null when the small-object allocator has no block.
  static DbgMenuTweaker_Vec4AL_Component* Create(const char16_t* label, KSMT::KS_VECTOR4AL* vector, float minimum,
                                                 float maximum, float step, bool wrap, float displayScale) {
    return new DbgMenuTweaker_Vec4AL_Component(label, vector, minimum, maximum, step, wrap, displayScale);
  }

  void StepComponent(DbgMenuCtrl& ctrl) override { Step<C>(ctrl); }
  void PrintComponent(DbgMenuDraw& draw) override { PrintScaled<C>(draw); }
};

template <int C> class DbgMenuTemplateTweaker_Vec4AL_Component final : public DbgMenuTemplateTweaker_Vec4AL {
public:
  DbgMenuTemplateTweaker_Vec4AL_Component(const Param* parameters, KSMT::KS_VECTOR4AL* vector)
      : DbgMenuTemplateTweaker_Vec4AL(parameters, vector, DbgMenuDetail::ComponentOrZero<C>(vector)) {}

  static DbgMenuTemplateTweaker_Vec4AL_Component* Create(const Param* parameters, KSMT::KS_VECTOR4AL* vector) {
    return new DbgMenuTemplateTweaker_Vec4AL_Component(parameters, vector);
  }

  void StepComponent(DbgMenuCtrl& ctrl) override { Step<C>(ctrl); }
  void PrintComponent(DbgMenuDraw& draw) override { PrintScaled<C>(draw); }
};

template <int C> class DbgMenuValLabel_Vec4AL_Component final : public DbgMenuValLabel_Vec4AL {
public:
  using DbgMenuValLabel_Vec4AL::DbgMenuValLabel_Vec4AL;

  static DbgMenuValLabel_Vec4AL_Component* Create(const char16_t* label, const KSMT::KS_VECTOR4AL* vector) {
    return new DbgMenuValLabel_Vec4AL_Component(label, vector);
  }

  void PrintComponent(DbgMenuDraw& draw) override { PrintPlain<C>(draw); }
};

template <int C> class DbgMenuStaticValLabel_Vec4AL_Component final : public DbgMenuStaticValLabel_Vec4AL {
public:
  using DbgMenuStaticValLabel_Vec4AL::DbgMenuStaticValLabel_Vec4AL;

  static DbgMenuStaticValLabel_Vec4AL_Component* Create(const char16_t* label, const KSMT::KS_VECTOR4AL* vector) {
    return new DbgMenuStaticValLabel_Vec4AL_Component(label, vector);
  }

  void PrintComponent(DbgMenuDraw& draw) override { PrintPlain<C>(draw); }
};

using DbgMenuTweaker_Vec4AL_X = DbgMenuTweaker_Vec4AL_Component<0>;
using DbgMenuTweaker_Vec4AL_Y = DbgMenuTweaker_Vec4AL_Component<1>;
using DbgMenuTweaker_Vec4AL_Z = DbgMenuTweaker_Vec4AL_Component<2>;
using DbgMenuTweaker_Vec4AL_W = DbgMenuTweaker_Vec4AL_Component<3>;
using DbgMenuTemplateTweaker_Vec4AL_X = DbgMenuTemplateTweaker_Vec4AL_Component<0>;
using DbgMenuTemplateTweaker_Vec4AL_Y = DbgMenuTemplateTweaker_Vec4AL_Component<1>;
using DbgMenuTemplateTweaker_Vec4AL_Z = DbgMenuTemplateTweaker_Vec4AL_Component<2>;
using DbgMenuTemplateTweaker_Vec4AL_W = DbgMenuTemplateTweaker_Vec4AL_Component<3>;
using DbgMenuValLabel_Vec4AL_X = DbgMenuValLabel_Vec4AL_Component<0>;
using DbgMenuValLabel_Vec4AL_Y = DbgMenuValLabel_Vec4AL_Component<1>;
using DbgMenuValLabel_Vec4AL_Z = DbgMenuValLabel_Vec4AL_Component<2>;
using DbgMenuValLabel_Vec4AL_W = DbgMenuValLabel_Vec4AL_Component<3>;
using DbgMenuStaticValLabel_Vec4AL_X = DbgMenuStaticValLabel_Vec4AL_Component<0>;
using DbgMenuStaticValLabel_Vec4AL_Y = DbgMenuStaticValLabel_Vec4AL_Component<1>;
using DbgMenuStaticValLabel_Vec4AL_Z = DbgMenuStaticValLabel_Vec4AL_Component<2>;
using DbgMenuStaticValLabel_Vec4AL_W = DbgMenuStaticValLabel_Vec4AL_Component<3>;

} // namespace NS_PYRN

#pragma once
// The boolean items over a display style N (0 to 29 from the style table, 30
// custom; the templates accept any N from 0 to 30) in the four families of
// the value items, and the custom forms that show two caller texts. Labels
// carry one wide-text conversion ("On/Off %s"); the value text is always an
// argument, never part of the format. Custom texts, static labels and
// parameter records are not owned and must outlive the item.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuMemory.h"
#include "game/debugmenu/value/DbgMenuItem_Bool.h"

namespace NS_PYRN {

// Shared by the template tweakers of one call site. The two texts are used
// by the custom item only.
struct DbgMenuTemplateTweakerParam_Bool {
  DbgMenuTemplateTweakerParam_Bool(const char16_t* labelFormat, bool toggle, const char16_t* textWhenTrue = nullptr,
                                   const char16_t* textWhenFalse = nullptr)
      : label(labelFormat, GetDbgMenuHeap()), trueText(textWhenTrue), falseText(textWhenFalse), toggleMode(toggle) {}

  KSTX::KSWString label;
  const char16_t* trueText;
  const char16_t* falseText;
  bool toggleMode;
};

template <uint8_t N> class DbgMenuTweaker_Bool : public DbgMenuItem_Bool {
  static_assert(N <= kDbgMenuBoolStyleCustom, "display styles run from 0 to 30");

public:
  DbgMenuTweaker_Bool(const char16_t* label, bool* target, bool toggleMode)
      : DbgMenuItem_Bool(N, target, toggleMode), label_(label, GetDbgMenuHeap()) {}

  // Null when the small-object allocator has no block.
  static DbgMenuTweaker_Bool* Create(const char16_t* label, bool* target, bool toggleMode) {
    return new DbgMenuTweaker_Bool(label, target, toggleMode);
  }

  void Print(DbgMenuDraw& draw) override { PrintWithLabel(draw, label_.c_str()); }

private:
  KSTX::KSWString label_;
};

template <uint8_t N> class DbgMenuTemplateTweaker_Bool : public DbgMenuItem_Bool {
  static_assert(N <= kDbgMenuBoolStyleCustom, "display styles run from 0 to 30");

public:
  DbgMenuTemplateTweaker_Bool(const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target)
      : DbgMenuItem_Bool(N, parameters ? target : nullptr, parameters && parameters->toggleMode),
        parameters_(parameters) {}

  static DbgMenuTemplateTweaker_Bool* Create(const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target) {
    return new DbgMenuTemplateTweaker_Bool(parameters, target);
  }

  void Print(DbgMenuDraw& draw) override { PrintWithLabel(draw, parameters_ ? parameters_->label.c_str() : nullptr); }

protected:
  const DbgMenuTemplateTweakerParam_Bool* GetParameters() const { return parameters_; }

private:
  const DbgMenuTemplateTweakerParam_Bool* parameters_;
};

template <uint8_t N> class DbgMenuValLabel_Bool : public DbgMenuItem_Bool {
  static_assert(N <= kDbgMenuBoolStyleCustom, "display styles run from 0 to 30");

public:
  DbgMenuValLabel_Bool(const char16_t* label, bool* target)
      : DbgMenuItem_Bool(N, target, true), label_(label, GetDbgMenuHeap()) {}

  static DbgMenuValLabel_Bool* Create(const char16_t* label, bool* target) {
    return new DbgMenuValLabel_Bool(label, target);
  }

  // Shows only.
  void OnInput(DbgMenuCtrl&) override {}
  void Print(DbgMenuDraw& draw) override { PrintWithLabel(draw, label_.c_str()); }

private:
  KSTX::KSWString label_;
};

template <uint8_t N> class DbgMenuStaticValLabel_Bool : public DbgMenuItem_Bool {
  static_assert(N <= kDbgMenuBoolStyleCustom, "display styles run from 0 to 30");

public:
  DbgMenuStaticValLabel_Bool(const char16_t* label, bool* target) : DbgMenuItem_Bool(N, target, true), label_(label) {}

  static DbgMenuStaticValLabel_Bool* Create(const char16_t* label, bool* target) {
    return new DbgMenuStaticValLabel_Bool(label, target);
  }

  void OnInput(DbgMenuCtrl&) override {}
  void Print(DbgMenuDraw& draw) override { PrintWithLabel(draw, label_); }

private:
  const char16_t* label_;
};

namespace DbgMenuDetail {

// The custom style's texts; a missing one shows as the empty text.
template <class Base> class CustomBoolTexts : public Base {
public:
  template <class... Args>
  explicit CustomBoolTexts(const char16_t* trueText, const char16_t* falseText, Args&&... args)
      : Base(static_cast<Args&&>(args)...), trueText_(trueText), falseText_(falseText) {}

  const char16_t* GetValueText() override {
    const char16_t* text = this->ReadTarget() ? trueText_ : falseText_;
    return text ? text : u"";
  }

private:
  const char16_t* trueText_;
  const char16_t* falseText_;
};

} // namespace DbgMenuDetail

class DbgMenuTweaker_Bool_Custom : public DbgMenuDetail::CustomBoolTexts<DbgMenuTweaker_Bool<kDbgMenuBoolStyleCustom>> {
public:
  DbgMenuTweaker_Bool_Custom(const char16_t* label, const char16_t* trueText, const char16_t* falseText, bool* target,
                             bool toggleMode)
      : CustomBoolTexts(trueText, falseText, label, target, toggleMode) {}

  static DbgMenuTweaker_Bool_Custom* Create(const char16_t* label, const char16_t* trueText, const char16_t* falseText,
                                            bool* target, bool toggleMode) {
    return new DbgMenuTweaker_Bool_Custom(label, trueText, falseText, target, toggleMode);
  }
};

// Its texts are the parameter record's.
class DbgMenuTemplateTweaker_Bool_Custom : public DbgMenuTemplateTweaker_Bool<kDbgMenuBoolStyleCustom> {
public:
  DbgMenuTemplateTweaker_Bool_Custom(const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target)
      : DbgMenuTemplateTweaker_Bool(parameters, target) {}

  static DbgMenuTemplateTweaker_Bool_Custom* Create(const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target) {
    return new DbgMenuTemplateTweaker_Bool_Custom(parameters, target);
  }

  const char16_t* GetValueText() override {
    const DbgMenuTemplateTweakerParam_Bool* parameters = GetParameters();
    if (!parameters) return u"";
    const char16_t* text = ReadTarget() ? parameters->trueText : parameters->falseText;
    return text ? text : u"";
  }
};

class DbgMenuValLabel_Bool_Custom
    : public DbgMenuDetail::CustomBoolTexts<DbgMenuValLabel_Bool<kDbgMenuBoolStyleCustom>> {
public:
  DbgMenuValLabel_Bool_Custom(const char16_t* label, const char16_t* trueText, const char16_t* falseText, bool* target)
      : CustomBoolTexts(trueText, falseText, label, target) {}

  static DbgMenuValLabel_Bool_Custom* Create(const char16_t* label, const char16_t* trueText, const char16_t* falseText,
                                             bool* target) {
    return new DbgMenuValLabel_Bool_Custom(label, trueText, falseText, target);
  }
};

class DbgMenuStaticValLabel_Bool_Custom
    : public DbgMenuDetail::CustomBoolTexts<DbgMenuStaticValLabel_Bool<kDbgMenuBoolStyleCustom>> {
public:
  DbgMenuStaticValLabel_Bool_Custom(const char16_t* label, const char16_t* trueText, const char16_t* falseText,
                                    bool* target)
      : CustomBoolTexts(trueText, falseText, label, target) {}

  static DbgMenuStaticValLabel_Bool_Custom* Create(const char16_t* label, const char16_t* trueText,
                                                   const char16_t* falseText, bool* target) {
    return new DbgMenuStaticValLabel_Bool_Custom(label, trueText, falseText, target);
  }
};

} // namespace NS_PYRN

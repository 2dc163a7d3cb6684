#pragma once
// The names of the value-item builders of a node, as lists that both the
// declarations in the node and their definitions expand, so the two never
// disagree. A boolean builder is named after its family and its display
// style's suffix (AddBoolTweakerOnOff makes a style-4 tweaker); a family
// marked 0 for a style has no builder of that style. The vector builders are
// named after the component (AddVec4TweakerX).
#include <cstdint>

namespace KSMT {
struct KS_VECTOR4AL;
} // namespace KSMT

namespace NS_PYRN {

template <uint8_t N> class DbgMenuTweaker_Bool;
template <uint8_t N> class DbgMenuTemplateTweaker_Bool;
template <uint8_t N> class DbgMenuValLabel_Bool;
template <uint8_t N> class DbgMenuStaticValLabel_Bool;
class DbgMenuTweaker_Bool_Custom;
class DbgMenuTemplateTweaker_Bool_Custom;
class DbgMenuValLabel_Bool_Custom;
class DbgMenuStaticValLabel_Bool_Custom;
struct DbgMenuTemplateTweakerParam_Bool;
template <class T> struct DbgMenuTemplateTweakerParam;
template <int C> class DbgMenuTweaker_Vec4AL_Component;
template <int C> class DbgMenuTemplateTweaker_Vec4AL_Component;
template <int C> class DbgMenuValLabel_Vec4AL_Component;
template <int C> class DbgMenuStaticValLabel_Vec4AL_Component;

} // namespace NS_PYRN

// M(style, suffix, has tweaker, has template tweaker); every style has both
// label builders.
#define NS_PYRN_DBGMENU_BOOL_STYLES(M)                                                                                 \
  M(0, YesNo, 1, 1)                                                                                                    \
  M(1, YesNoLower, 1, 1)                                                                                               \
  M(2, YesNoUpper, 1, 1)                                                                                               \
  M(3, YesNoJapanese, 1, 1)                                                                                            \
  M(4, OnOff, 1, 1)                                                                                                    \
  M(5, OnOffLower, 1, 1)                                                                                               \
  M(6, OnOffUpper, 1, 1)                                                                                               \
  M(7, OnOffJapanese, 1, 1)                                                                                            \
  M(8, TrueFalse, 1, 1)                                                                                                \
  M(9, TrueFalseLower, 1, 1)                                                                                           \
  M(10, TrueFalseUpper, 1, 1)                                                                                          \
  M(11, TrueFalseJapanese, 1, 1)                                                                                       \
  M(12, EnableDisable, 1, 1)                                                                                           \
  M(13, EnableDisableLower, 1, 1)                                                                                      \
  M(14, EnableDisableUpper, 1, 1)                                                                                      \
  M(15, EnableDisableJapanese, 1, 1)                                                                                   \
  M(16, Ox, 1, 1)                                                                                                      \
  M(17, OxAlt, 1, 1)                                                                                                   \
  M(18, OxAlt2, 1, 1)                                                                                                  \
  M(19, CircleCross, 1, 1)                                                                                             \
  M(20, 10, 1, 1)                                                                                                      \
  M(21, 10Alt, 1, 1)                                                                                                   \
  M(22, 10Alt2, 1, 1)                                                                                                  \
  M(23, Fullwidth10, 1, 1)                                                                                             \
  M(24, DoDoNot, 0, 0)                                                                                                 \
  M(25, DoDoNotJapanese, 1, 1)                                                                                         \
  M(26, Exists, 1, 0)                                                                                                  \
  M(27, ExistsJapanese, 1, 1)                                                                                          \
  M(28, Use, 1, 0)                                                                                                     \
  M(29, UseJapanese, 1, 1)

// M(component index, component suffix)
#define NS_PYRN_DBGMENU_VEC4_COMPONENTS(M) M(0, X) M(1, Y) M(2, Z) M(3, W)

#define NS_PYRN_DBGMENU_IF_1(...) __VA_ARGS__
#define NS_PYRN_DBGMENU_IF_0(...)

// The signatures; Q is empty inside the class and "DbgMenuItemNode::" for
// the definitions, BODY the definition's body or a semicolon.
#define NS_PYRN_DBGMENU_BOOL_BUILDERS(Q, BODY, N, Suffix, HasTweaker, HasTemplate)                                     \
  NS_PYRN_DBGMENU_IF_##HasTweaker(                                                                                     \
      DbgMenuTweaker_Bool<N>* Q AddBoolTweaker##Suffix(const char16_t* label, bool* target, bool toggleMode)           \
          BODY(DbgMenuTweaker_Bool<N>::Create(label, target, toggleMode)))                                             \
      NS_PYRN_DBGMENU_IF_##HasTemplate(DbgMenuTemplateTweaker_Bool<N>* Q AddBoolTemplateTweaker##Suffix(               \
          const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target)                                            \
                                           BODY(DbgMenuTemplateTweaker_Bool<N>::Create(parameters, target)))           \
          DbgMenuValLabel_Bool<N>* Q AddBoolValLabel##Suffix(const char16_t* label, bool* target)                      \
              BODY(DbgMenuValLabel_Bool<N>::Create(label, target))                                                     \
                  DbgMenuStaticValLabel_Bool<N>* Q AddBoolStaticValLabel##Suffix(const char16_t* label, bool* target)  \
                      BODY(DbgMenuStaticValLabel_Bool<N>::Create(label, target))

#define NS_PYRN_DBGMENU_VEC4_BUILDERS(Q, BODY, C, Suffix)                                                              \
  DbgMenuTweaker_Vec4AL_Component<C>* Q AddVec4Tweaker##Suffix(const char16_t* label, KSMT::KS_VECTOR4AL* vector,      \
                                                               float minimum, float maximum, float step, bool wrap,    \
                                                               float displayScale)                                     \
      BODY(DbgMenuTweaker_Vec4AL_Component<C>::Create(label, vector, minimum, maximum, step, wrap, displayScale))      \
          DbgMenuTemplateTweaker_Vec4AL_Component<C>* Q AddVec4TemplateTweaker##Suffix(                                \
              const DbgMenuTemplateTweakerParam<float>* parameters, KSMT::KS_VECTOR4AL* vector)                        \
              BODY(DbgMenuTemplateTweaker_Vec4AL_Component<C>::Create(parameters, vector))                             \
                  DbgMenuValLabel_Vec4AL_Component<C>* Q AddVec4ValLabel##Suffix(const char16_t* label,                \
                                                                                 const KSMT::KS_VECTOR4AL* vector)     \
                      BODY(DbgMenuValLabel_Vec4AL_Component<C>::Create(label, vector))                                 \
                          DbgMenuStaticValLabel_Vec4AL_Component<C>* Q AddVec4StaticValLabel##Suffix(                  \
                              const char16_t* label, const KSMT::KS_VECTOR4AL* vector)                                 \
                              BODY(DbgMenuStaticValLabel_Vec4AL_Component<C>::Create(label, vector))

#define NS_PYRN_DBGMENU_DECLARE_ONLY(...) ;
#define NS_PYRN_DBGMENU_DECLARE_BOOL(N, Suffix, HasTweaker, HasTemplate)                                               \
  NS_PYRN_DBGMENU_BOOL_BUILDERS(, NS_PYRN_DBGMENU_DECLARE_ONLY, N, Suffix, HasTweaker, HasTemplate)
#define NS_PYRN_DBGMENU_DECLARE_VEC4(C, Suffix) NS_PYRN_DBGMENU_VEC4_BUILDERS(, NS_PYRN_DBGMENU_DECLARE_ONLY, C, Suffix)

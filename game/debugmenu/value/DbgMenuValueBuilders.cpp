// Implements the value-item builders of DbgMenuItemNode.
#include "game/debugmenu/DbgMenuItemNode.h"
#include "game/debugmenu/value/DbgMenuBoolItems.h"
#include "game/debugmenu/value/DbgMenuVec4Items.h"

namespace NS_PYRN {

#define NS_PYRN_DBGMENU_DEFINE_BODY(...)                                                                               \
  { return AdoptChild(__VA_ARGS__); }
#define NS_PYRN_DBGMENU_DEFINE_BOOL(N, Suffix, HasTweaker, HasTemplate)                                                \
  NS_PYRN_DBGMENU_BOOL_BUILDERS(DbgMenuItemNode::, NS_PYRN_DBGMENU_DEFINE_BODY, N, Suffix, HasTweaker, HasTemplate)
#define NS_PYRN_DBGMENU_DEFINE_VEC4(C, Suffix)                                                                         \
  NS_PYRN_DBGMENU_VEC4_BUILDERS(DbgMenuItemNode::, NS_PYRN_DBGMENU_DEFINE_BODY, C, Suffix)

NS_PYRN_DBGMENU_BOOL_STYLES(NS_PYRN_DBGMENU_DEFINE_BOOL)
NS_PYRN_DBGMENU_VEC4_COMPONENTS(NS_PYRN_DBGMENU_DEFINE_VEC4)

DbgMenuTweaker_Bool_Custom* DbgMenuItemNode::AddBoolTweakerCustom(const char16_t* label, const char16_t* trueText,
                                                                  const char16_t* falseText, bool* target,
                                                                  bool toggleMode) {
  return AdoptChild(DbgMenuTweaker_Bool_Custom::Create(label, trueText, falseText, target, toggleMode));
}

DbgMenuTemplateTweaker_Bool_Custom*
DbgMenuItemNode::AddBoolTemplateTweakerCustom(const DbgMenuTemplateTweakerParam_Bool* parameters, bool* target) {
  return AdoptChild(DbgMenuTemplateTweaker_Bool_Custom::Create(parameters, target));
}

DbgMenuValLabel_Bool_Custom* DbgMenuItemNode::AddBoolValLabelCustom(const char16_t* label, const char16_t* trueText,
                                                                    const char16_t* falseText, bool* target) {
  return AdoptChild(DbgMenuValLabel_Bool_Custom::Create(label, trueText, falseText, target));
}

DbgMenuStaticValLabel_Bool_Custom* DbgMenuItemNode::AddBoolStaticValLabelCustom(const char16_t* label,
                                                                                const char16_t* trueText,
                                                                                const char16_t* falseText,
                                                                                bool* target) {
  return AdoptChild(DbgMenuStaticValLabel_Bool_Custom::Create(label, trueText, falseText, target));
}

} // namespace NS_PYRN

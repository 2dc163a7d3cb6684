#pragma once
// A static label after a number: "<number>:<label>".
#include <cstdint>

#include "game/debugmenu/DbgMenuStaticLabelNode.h"

namespace NS_PYRN {

class DbgMenuStaticNoLabelNode : public DbgMenuStaticLabelNode {
public:
  DbgMenuStaticNoLabelNode(int32_t number, const char16_t* label) : DbgMenuStaticLabelNode(label), number_(number) {}

  static DbgMenuStaticNoLabelNode* Create(int32_t number, const char16_t* label) {
    return new DbgMenuStaticNoLabelNode(number, label);
  }

  void GetLabel(KSTX::KSWString& label) override;

  int32_t GetNumber() const { return number_; }

private:
  int32_t number_;
};

} // namespace NS_PYRN

#pragma once
// The converted label after a number: "<number>:<label>".
#include <cstdint>

#include "game/debugmenu/DbgMenuStaticSjisLabelNode.h"

namespace NS_PYRN {

class DbgMenuStaticNoSjisLabelNode : public DbgMenuStaticSjisLabelNode {
public:
  DbgMenuStaticNoSjisLabelNode(int32_t number, const char* label)
      : DbgMenuStaticSjisLabelNode(label), number_(number) {}

  static DbgMenuStaticNoSjisLabelNode* Create(int32_t number, const char* label) {
    return new DbgMenuStaticNoSjisLabelNode(number, label);
  }

  void GetLabel(KSTX::KSWString& label) override;

  int32_t GetNumber() const { return number_; }

private:
  int32_t number_;
};

} // namespace NS_PYRN

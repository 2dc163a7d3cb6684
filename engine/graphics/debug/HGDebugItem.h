#pragma once
// Debug items: plain (non-entity) objects that form the debug record's item
// tree. Nothing in the system gives their fields a meaning yet; they start
// at 0.
#include <cstdint>

namespace KSRF {
class KSRuntimeClass;
}

namespace KSHG {

class HGDebugItem {
public:
  HGDebugItem() = default;
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~HGDebugItem() = default;

  int32_t flags = 0;
  uint64_t values[4] = {};
};

class HGDebugItemGroup : public HGDebugItem {
public:
  KSRF::KSRuntimeClass* GetRuntimeClass() const override;

  uint64_t groupValue = 0;
};

} // namespace KSHG

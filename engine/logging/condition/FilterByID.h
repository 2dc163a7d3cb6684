#pragma once
// Accepts events by their level number: either the numbers of a set, or a
// range whose missing bound leaves that side open. Range mode holds while a
// bound is set; adding an id returns to set mode. Neither mode forgets the
// other's data.
#include <cstdint>

#include "engine/logging/condition/KSLogCondition.h"
#include "engine/runtime/container/KSSet.h"

namespace KSLG {
namespace Condition {

class FilterByID : public KSLogCondition {
public:
  using IdSet = KSUT::KSSet<uint32_t>;

  // The set lives on the log manager's logging allocator.
  FilterByID();
  ~FilterByID() override = default;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool Check(const KSLogEvent& event) const override;

  void AddId(uint32_t id);
  void RemoveId(uint32_t id) { ids_.erase(id); }
  void ClearId() { ids_.clear(); }
  void SetUpper(uint32_t value) {
    upper_ = value;
    upperSet_ = true;
  }
  void SetLower(uint32_t value) {
    lower_ = value;
    lowerSet_ = true;
  }
  uint32_t GetUpper() const { return upper_; }
  uint32_t GetLower() const { return lower_; }
  void ClearUpper() { upperSet_ = false; }
  void ClearLower() { lowerSet_ = false; }
  IdSet::const_iterator begin() const { return ids_.begin(); }
  IdSet::const_iterator end() const { return ids_.end(); }

private:
  IdSet ids_;
  uint32_t upper_ = 0;
  uint32_t lower_ = 0;
  bool upperSet_ = false;
  bool lowerSet_ = false;
};

} // namespace Condition
} // namespace KSLG

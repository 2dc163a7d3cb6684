#pragma once
// A device's mapper slot: a stack of instantiated mapper sets of which only
// the top runs, and only while the slot is not suspended. Pushing a set
// builds one extension per setting of each entry's traits (through the
// setting's extension runtime class), so every instance keeps its own
// detector and latch state.
#include <cstdint>

#include "engine/input/KSUserInputMapper.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUID {

// No lock of its own: every call runs under the owning device's lock.
// Allocation happens only in Push; Update allocates nothing.
template <class Policy> class UserInputMapperSlot {
public:
  using Device = KSUI::KSUserInputDevice<Policy>;
  using MapperSet = KSUI::KSUserInputMapperSet<Policy>;

  struct MapperSetInstance {
    MapperSet* mapperSet;
    // One list per entry of the set, in the order of that entry's traits.
    KSUT::KSVector<KSUT::KSVector<UserInputExtension*>> extensions;
  };

  explicit UserInputMapperSlot(KSKR::KSAllocator* allocator);
  virtual ~UserInputMapperSlot();
  UserInputMapperSlot(const UserInputMapperSlot&) = delete;
  UserInputMapperSlot& operator=(const UserInputMapperSlot&) = delete;

  void Push(MapperSet* mapperSet, bool resetTop);
  // Only the top is popped, and only when `mapperSet` is null or its set.
  bool Pop(MapperSet* mapperSet);
  void Suspend(bool reset);
  // Without a lower limit.
  void Resume() { --suspendCount_; }
  bool IsSuspended() const { return suspendCount_ > 0; }
  int32_t GetSuspendCount() const { return suspendCount_; }
  void Update(Device* device, float dt);
  MapperSetInstance* GetActiveInstance() const;
  MapperSet* GetTopMapperSet() const { return stack_.empty() ? nullptr : stack_.back()->mapperSet; }
  int32_t GetDepth() const { return static_cast<int32_t>(stack_.size()); }
  // Resets the extensions of entries without keepOnReset, or of all.
  static void ResetExtensions(MapperSetInstance& instance, bool all);

private:
  MapperSetInstance* Build(MapperSet* mapperSet);
  void Destroy(MapperSetInstance* instance);

  KSKR::KSAllocator* allocator_;
  KSUT::KSVector<MapperSetInstance*> stack_;
  int32_t suspendCount_ = 0;
};

extern template class UserInputMapperSlot<KSKR::KSMultiThreadingPolicy>;
extern template class UserInputMapperSlot<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID

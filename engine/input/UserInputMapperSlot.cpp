// Implements UserInputMapperSlot: the stack of instantiated mapper sets on
// one slot of a device.
#include "engine/input/UserInputMapperSlot.h"

#include <new>

#include "engine/input/KSUserInputDevice.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSUID {

template <class Policy>
UserInputMapperSlot<Policy>::UserInputMapperSlot(KSKR::KSAllocator* allocator)
    : allocator_(allocator), stack_(allocator) {}

template <class Policy> UserInputMapperSlot<Policy>::~UserInputMapperSlot() {
  while (!stack_.empty()) {
    Destroy(stack_.back());
    stack_.pop_back();
  }
}

namespace {

// An instance covers exactly the entries its set had when it was built.
template <class Instance> void CheckEntryCount(const Instance& instance) {
  const size_t built = instance.extensions.size();
  const int32_t now = instance.mapperSet ? instance.mapperSet->GetCount() : 0;
  if (static_cast<size_t>(now) != built)
    KS_PANIC("UserInputMapperSlot", 0, "A mapper set on a slot changed from %d to %d entries.",
             static_cast<int32_t>(built), now);
}

} // namespace

template <class Policy> void UserInputMapperSlot<Policy>::ResetExtensions(MapperSetInstance& instance, bool all) {
  CheckEntryCount(instance);
  for (size_t i = 0; i < instance.extensions.size(); ++i) {
    if (!all && instance.mapperSet->GetKeepOnReset(static_cast<int32_t>(i))) continue;
    for (UserInputExtension* e : instance.extensions[i])
      e->Reset();
  }
}

template <class Policy> void UserInputMapperSlot<Policy>::Push(MapperSet* mapperSet, bool resetTop) {
  if (resetTop && !stack_.empty()) ResetExtensions(*stack_.back(), false);
  MapperSetInstance* instance = Build(mapperSet);
  try {
    stack_.push_back(instance);
  } catch (...) {
    Destroy(instance);
    throw;
  }
}

template <class Policy> bool UserInputMapperSlot<Policy>::Pop(MapperSet* mapperSet) {
  if (stack_.empty()) return false;
  if (mapperSet && stack_.back()->mapperSet != mapperSet) return false;
  Destroy(stack_.back());
  stack_.pop_back();
  return true;
}

template <class Policy> void UserInputMapperSlot<Policy>::Suspend(bool reset) {
  ++suspendCount_;
  if (reset && !stack_.empty()) ResetExtensions(*stack_.back(), false);
}

template <class Policy>
typename UserInputMapperSlot<Policy>::MapperSetInstance* UserInputMapperSlot<Policy>::GetActiveInstance() const {
  return !stack_.empty() && suspendCount_ <= 0 ? stack_.back() : nullptr;
}

template <class Policy> void UserInputMapperSlot<Policy>::Update(Device* device, float dt) {
  MapperSetInstance* instance = GetActiveInstance();
  if (!instance) return;
  CheckEntryCount(*instance);
  MapperSet* set = instance->mapperSet;
  // Every device is the engine's implementation (the extensions rely on it too).
  typename KSUserInputDeviceImpl<Policy>::RawSnapshotScope snapshot(
      static_cast<KSUserInputDeviceImpl<Policy>*>(device));
  for (size_t i = 0; i < instance->extensions.size(); ++i) {
    const int32_t entry = static_cast<int32_t>(i);
    for (UserInputExtension* e : instance->extensions[i])
      e->Apply(device, set->GetMapper(entry), set->GetTraits(entry), dt);
  }
}

template <class Policy>
typename UserInputMapperSlot<Policy>::MapperSetInstance* UserInputMapperSlot<Policy>::Build(MapperSet* mapperSet) {
  void* block = KSAllocateFrom(sizeof(MapperSetInstance), 8, allocator_);
  if (!block) throw std::bad_alloc();
  auto* instance =
      new (block) MapperSetInstance{mapperSet, KSUT::KSVector<KSUT::KSVector<UserInputExtension*>>(allocator_)};
  try {
    const int32_t count = mapperSet ? mapperSet->GetCount() : 0;
    instance->extensions.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      instance->extensions.emplace_back(allocator_);
      KSUI::KSUserInputTraits<Policy>* traits = mapperSet->GetTraits(i);
      if (!traits) continue;
      for (int32_t s = 0; s < traits->GetSettingCount(); ++s) {
        KSRF::KSRuntimeClass* runtimeClass = traits->GetSetting(s)->GetExtensionRuntimeClass();
        if (!runtimeClass) {
          KS_PANIC("UserInputMapperSlot", 0, "An extension setting names no runtime class.");
          __builtin_unreachable();
        }
        KSRF::KSRuntimeConstructionContext context(allocator_);
        context.SetPointer(0, allocator_, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
        KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
        // Running the mapping without one of its extensions would drop its
        // rules silently: a class that makes none is a build error.
        auto* extension = KSRF::KSRuntimeClassImpl<UserInputExtension>::DynamicCast(made);
        if (!extension) {
          if (made.object) made.runtimeClass->DestroyInstance(made, allocator_);
          const char* name = runtimeClass->GetName();
          KS_PANIC("UserInputMapperSlot", 0, "The runtime class %s made no input extension.", name ? name : "?");
          __builtin_unreachable();
        }
        instance->extensions.back().push_back(extension);
      }
    }
  } catch (...) {
    Destroy(instance);
    throw;
  }
  return instance;
}

template <class Policy> void UserInputMapperSlot<Policy>::Destroy(MapperSetInstance* instance) {
  for (auto& list : instance->extensions) {
    for (UserInputExtension* e : list) {
      // Freed to the slot's allocator, which made it: no address lookup that
      // an unregistered allocator would send to the wrong heap.
      e->~UserInputExtension();
      KSFreeTo(e, 8, allocator_);
    }
  }
  instance->~MapperSetInstance();
  KSFreeTo(instance, 8, allocator_);
}

template class UserInputMapperSlot<KSKR::KSMultiThreadingPolicy>;
template class UserInputMapperSlot<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID

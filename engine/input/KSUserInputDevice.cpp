// Implements the input device base: publishing, the merge of analog halves,
// mapper slots and the per-frame Update with its reconnection pacing.
#include "engine/input/KSUserInputDevice.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSUID {

const char* const kDefaultDeviceExtensions[5] = {"KSUserInputPhysicalAnalogModifier", "KSUserInputDirectConverter",
                                                 "KSUserInputADConverter", "KSUserInputDAConverter",
                                                 "KSUserInputVirtualAnalogModifier"};

namespace {

bool AnalogInRange(int32_t key) { return static_cast<uint32_t>(key) < static_cast<uint32_t>(kVirtualAnalogKeyCount); }
bool DigitalInRange(int32_t key) { return static_cast<uint32_t>(key) < static_cast<uint32_t>(kVirtualDigitalKeyCount); }

// The extension of a registered class, made on the allocator; null when the
// class is not in this program or makes no extension.
UserInputExtension* MakeExtension(const char* className, KSKR::KSAllocator* allocator) {
  KSRF::KSRuntimeClass* runtimeClass = KSRF::KSRuntimeClass::FindByName(className);
  if (!runtimeClass) return nullptr;
  KSRF::KSRuntimeConstructionContext context(allocator);
  context.SetPointer(0, allocator, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
  KSRF::KSTypedArg made = runtimeClass->CreateInstance(&context);
  if (auto* extension = KSRF::KSRuntimeClassImpl<UserInputExtension>::DynamicCast(made)) return extension;
  if (made.object) made.runtimeClass->DestroyInstance(made, allocator);
  return nullptr;
}

} // namespace

void WorkingKeyOutOfRange(const char* what, int32_t key) {
  KS_PANIC("KSUserInputDevice", 0, "%s key out of range: %d", what, key);
  __builtin_unreachable();
}

} // namespace KSUID

namespace KSUI {

template <class Policy>
KSUserInputDevice<Policy>::KSUserInputDevice(KSKR::KSAllocator* allocator)
    : allocator_(allocator), published_(allocator), extensions_(allocator) {
  published_.Clear();
}

template <class Policy> KSUserInputDevice<Policy>::~KSUserInputDevice() {
  for (KSUID::UserInputExtension* e : extensions_) {
    e->~UserInputExtension();
    KSFreeTo(e, 8, allocator_);
  }
}

template <class Policy> float KSUserInputDevice<Policy>::GetVirtualAnalog(int32_t key) const {
  if (!KSUID::AnalogInRange(key)) return 0.0f;
  if (AnalogHook hook = analogHook_.load(std::memory_order_acquire)) {
    bool handled = false;
    const float value = hook(key, &handled);
    if (handled) return value;
  }
  // Loaded as the key pair the publisher stores, so both sides use one
  // access size.
  const float* pair = published_.GetAnalog().data() + (key & ~1);
  const uint64_t bits =
      std::atomic_ref<const uint64_t>(*reinterpret_cast<const uint64_t*>(pair)).load(std::memory_order_relaxed);
  float values[2];
  std::memcpy(values, &bits, sizeof(values));
  return values[key & 1];
}

template <class Policy> bool KSUserInputDevice<Policy>::IsVirtualDigitalDown(int32_t key) const {
  if (!KSUID::DigitalInRange(key)) return false;
  if (DigitalHook hook = digitalHook_.load(std::memory_order_acquire)) {
    bool handled = false;
    const bool value = hook(key, &handled);
    if (handled) return maskHookedDigital_.load(std::memory_order_relaxed) ? false : value;
  }
  const uint32_t word =
      std::atomic_ref<const uint32_t>(published_.GetDigital().GetWords()[key >> 5]).load(std::memory_order_relaxed);
  return (word >> (key & 31)) & 1u;
}

template class KSUserInputDevice<KSKR::KSMultiThreadingPolicy>;
template class KSUserInputDevice<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUI

namespace KSUID {

template <class Policy>
KSUserInputDeviceImpl<Policy>::KSUserInputDeviceImpl(KSKR::KSAllocator* allocator)
    : Base(allocator), positive_(allocator), negative_(allocator), slots_(allocator), working_(&this->published_) {
  if constexpr (kMulti) {
    void* block = KSAllocateFrom(sizeof(VirtualInputData), 8, allocator);
    if (!block) throw std::bad_alloc();
    ownWorking_ = new (block) VirtualInputData(allocator);
    ownWorking_->Clear();
    working_ = ownWorking_;
  }
  lock_.Initialize();
  for (const char* name : kDefaultDeviceExtensions)
    if (UserInputExtension* e = MakeExtension(name, allocator)) this->AppendExtension(e);
}

template <class Policy> KSUserInputDeviceImpl<Policy>::~KSUserInputDeviceImpl() {
  for (UserInputMapperSlot<Policy>* slot : slots_) {
    if (!slot) continue;
    slot->~UserInputMapperSlot();
    KSFreeTo(slot, 8, this->allocator_);
  }
  lock_.Finalize();
  if (ownWorking_) {
    ownWorking_->~VirtualInputData();
    KSFreeTo(ownWorking_, 8, this->allocator_);
  }
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::SetTraits(KSUI::KSUserInputTraits<Policy>* traits) {
  KSKR::KSScopedLock guard(lock_);
  traits_ = traits;
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::SetMapper(KSUI::KSUserInputMapper<Policy>* mapper) {
  KSKR::KSScopedLock guard(lock_);
  mapper_ = mapper;
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::RemoveAllExtensions() {
  for (UserInputExtension* e : this->extensions_) {
    e->~UserInputExtension();
    KSFreeTo(e, 8, this->allocator_);
  }
  this->extensions_.clear();
}

template <class Policy> UserInputMapperSlot<Policy>* KSUserInputDeviceImpl<Policy>::GetMapperSlot(int32_t slotIndex) {
  if (slotIndex < 0) KS_PANIC("KSUserInputDevice", 0, "mapper slot index out of range: %d", slotIndex);
  const size_t index = static_cast<size_t>(slotIndex);
  if (index >= slots_.size()) slots_.resize(index + 1, nullptr);
  if (!slots_[index]) {
    void* block = KSAllocateFrom(sizeof(UserInputMapperSlot<Policy>), 8, this->allocator_);
    if (!block) throw std::bad_alloc();
    slots_[index] = new (block) UserInputMapperSlot<Policy>(this->allocator_);
  }
  return slots_[index];
}

template <class Policy>
void KSUserInputDeviceImpl<Policy>::PushMapperSet(int32_t slotIndex, KSUI::KSUserInputMapperSet<Policy>* mapperSet,
                                                  bool resetTop) {
  KSKR::KSScopedLock guard(lock_);
  GetMapperSlot(slotIndex)->Push(mapperSet, resetTop);
}

template <class Policy>
bool KSUserInputDeviceImpl<Policy>::PopMapperSet(int32_t slotIndex, KSUI::KSUserInputMapperSet<Policy>* mapperSet) {
  KSKR::KSScopedLock guard(lock_);
  return GetMapperSlot(slotIndex)->Pop(mapperSet);
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::SuspendMapperSlot(int32_t slotIndex, bool resetTop) {
  KSKR::KSScopedLock guard(lock_);
  GetMapperSlot(slotIndex)->Suspend(resetTop);
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::ResumeMapperSlot(int32_t slotIndex) {
  KSKR::KSScopedLock guard(lock_);
  GetMapperSlot(slotIndex)->Resume();
}

template <class Policy>
void KSUserInputDeviceImpl<Policy>::GetTouchPoints(KSUI::KSUserInputTouchPoint* points, int32_t count) {
  for (int32_t i = 0; points && i < count; ++i)
    points[i] = KSUI::KSUserInputTouchPoint{-1, 0.0f, 0.0f};
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::ReadRawState(RawState* out) {
  for (int32_t key = 0; key < RawState::kDigitalKeys; ++key)
    RawState::Put(out->digital, key, IsRawDigitalDown(key));
  for (int32_t key = 0; key < RawState::kAnalogKeys; ++key) {
    RawState::Put(out->available, key, IsAnalogKeyAvailable(key));
    out->analog[key] = GetRawAnalog(key);
  }
}

// --- working data ---

template <class Policy> void KSUserInputDeviceImpl<Policy>::ClearWorkingData() {
  // Sizes read at run time: the library's clear beats the string
  // instruction a compiler emits for a constant size.
  VirtualInputData& w = *working_;
  std::memset(w.GetAnalog().data(), 0, w.GetAnalog().size() * sizeof(float));
  std::memset(w.GetDigital().GetWords(), 0, static_cast<size_t>(w.GetDigital().GetByteLength()));
  // Only the keys written since the last clear can hold a half.
  if (halvesLow_ <= halvesHigh_) {
    const size_t count = static_cast<size_t>(halvesHigh_ - halvesLow_ + 1);
    std::memset(positive_.data() + halvesLow_, 0, count * sizeof(float));
    std::memset(negative_.data() + halvesLow_, 0, count * sizeof(float));
  }
  halvesLow_ = kVirtualAnalogKeyCount;
  halvesHigh_ = -1;
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::Publish() {
  if constexpr (kMulti) {
    // Two keys per store: each key still lands whole for a reader, in half
    // the stores of a key-by-key copy.
    static_assert(kVirtualAnalogKeyCount % 2 == 0);
    const float* from = working_->GetAnalog().data();
    float* to = this->published_.GetAnalog().data();
    for (int32_t i = 0; i < kVirtualAnalogKeyCount; i += 2) {
      uint64_t pair;
      std::memcpy(&pair, from + i, sizeof(pair));
      std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(to + i)).store(pair, std::memory_order_relaxed);
    }
    const uint32_t* fromWords = working_->GetDigital().GetWords();
    uint32_t* toWords = this->published_.GetDigital().GetWords();
    const size_t wordCount = static_cast<size_t>(this->published_.GetDigital().GetByteLength() / 4);
    for (size_t i = 0; i < wordCount; ++i)
      std::atomic_ref<uint32_t>(toWords[i]).store(fromWords[i], std::memory_order_relaxed);
  }
}

// --- update ---

template <class Policy> bool KSUserInputDeviceImpl<Policy>::LockMapping() {
  lock_.Lock(KSKR::KS_INFINITE);
  if (!mapper_ || !traits_) return false;
  mapper_->Lock();
  traits_->Lock();
  return true;
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::UnlockMapping(bool held) {
  if (held) {
    traits_->Unlock();
    mapper_->Unlock();
  }
  lock_.Unlock();
}

template <class Policy> void KSUserInputDeviceImpl<Policy>::RunMappingSteps(float dt) {
  {
    // One whole-state read serves every slot and extension of this update.
    RawSnapshotScope snapshot(this);
    for (UserInputMapperSlot<Policy>* slot : slots_)
      if (slot) slot->Update(this, dt);
    if (mapper_ && traits_)
      for (UserInputExtension* e : this->extensions_)
        e->Update(this, dt);
  }
  const UserInputTypeKey recorder = UserInputTypeKeyOf<KSUI::KSUserInputRecorder>::Get();
  const UserInputTypeKey player = UserInputTypeKeyOf<KSUI::KSUserInputPlayer>::Get();
  for (UserInputExtension* e : this->extensions_) {
    const UserInputTypeKey key = e->GetTypeKey();
    if (key == recorder || key == player) e->Update(this, dt);
  }
}

template <class Policy> bool KSUserInputDeviceImpl<Policy>::Update(float dt) {
  const bool held = LockMapping();
  PreUpdate();
  elapsed_ += dt;
  bool connected = this->GetStatus() == 0;
  if (!connected && elapsed_ > reconnectInterval_) {
    elapsed_ = 0.0f;
    connected = TryConnect();
  }
  if (connected) {
    ClearWorkingData();
    if (ReadState()) {
      RunMappingSteps(dt);
      PostUpdate();
      // Published before the locks go, so that an update on another thread
      // never writes the working data while it is copied.
      Publish();
      UnlockMapping(held);
      return true;
    }
  }
  ResetRawState();
  ClearWorkingData();
  Publish();
  UnlockMapping(held);
  return false;
}

template class KSUserInputDeviceImpl<KSKR::KSMultiThreadingPolicy>;
template class KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy>;

} // namespace KSUID

#pragma once
// The objects a device's mapping is made of, in the form the device core
// needs: the mapper (rules from physical to virtual keys, which its own
// builders add), the traits (the ordered settings of the extensions run over
// a mapper) and the mapper set (mappers with their traits, pushed onto a
// device's mapper slots). Each exists per threading policy and differs only
// in its lock.
#include <cstdint>

#include "engine/input/UserInputExtension.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUI {

// Builders hold the lock for a whole build; a device holds its own mapper's
// lock through its update.
template <class Policy> class KSUserInputMapper {
public:
  explicit KSUserInputMapper(KSKR::KSAllocator* allocator) : allocator_(allocator) { lock_.Initialize(); }
  virtual ~KSUserInputMapper() { lock_.Finalize(); }
  KSUserInputMapper(const KSUserInputMapper&) = delete;
  KSUserInputMapper& operator=(const KSUserInputMapper&) = delete;

  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

private:
  KSKR::KSAllocator* allocator_;
  typename Policy::SyncObject lock_;
};

// Owns its settings; their order is the run order of the extensions built
// from them.
template <class Policy> class KSUserInputTraits {
public:
  explicit KSUserInputTraits(KSKR::KSAllocator* allocator) : allocator_(allocator), settings_(allocator) {
    lock_.Initialize();
  }
  virtual ~KSUserInputTraits() {
    for (KSUID::UserInputExtensionSetting* s : settings_) {
      s->~UserInputExtensionSetting();
      KSFreeTo(s, 8, allocator_);
    }
    lock_.Finalize();
  }
  KSUserInputTraits(const KSUserInputTraits&) = delete;
  KSUserInputTraits& operator=(const KSUserInputTraits&) = delete;

  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  int32_t GetSettingCount() const { return static_cast<int32_t>(settings_.size()); }
  KSUID::UserInputExtensionSetting* GetSetting(int32_t index) const { return settings_[static_cast<size_t>(index)]; }

protected:
  // Takes ownership: the setting must come from this traits' allocator.
  void AppendSetting(KSUID::UserInputExtensionSetting* setting, bool atFront) {
    if (atFront)
      settings_.insert(settings_.begin(), setting);
    else
      settings_.push_back(setting);
  }

private:
  KSKR::KSAllocator* allocator_;
  typename Policy::SyncObject lock_;
  KSUT::KSVector<KSUID::UserInputExtensionSetting*> settings_;
};

// Owns neither its mappers nor its traits; has no lock.
template <class Policy> class KSUserInputMapperSet {
public:
  explicit KSUserInputMapperSet(KSKR::KSAllocator* allocator) : entries_(allocator) {}
  virtual ~KSUserInputMapperSet() = default;

  // Duplicates are allowed.
  void Add(KSUserInputMapper<Policy>* mapper, KSUserInputTraits<Policy>* traits, bool keepOnReset) {
    entries_.push_back(Entry{mapper, traits, keepOnReset});
  }
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  KSUserInputMapper<Policy>* GetMapper(int32_t i) const { return entries_[static_cast<size_t>(i)].mapper; }
  KSUserInputTraits<Policy>* GetTraits(int32_t i) const { return entries_[static_cast<size_t>(i)].traits; }
  bool GetKeepOnReset(int32_t i) const { return entries_[static_cast<size_t>(i)].keepOnReset; }

private:
  struct Entry {
    KSUserInputMapper<Policy>* mapper;
    KSUserInputTraits<Policy>* traits;
    bool keepOnReset;
  };
  KSUT::KSVector<Entry> entries_;
};

} // namespace KSUI

namespace KSUID {

// The classes the input manager creates.
template <class Policy> class KSUserInputMapperImpl : public KSUI::KSUserInputMapper<Policy> {
public:
  using KSUI::KSUserInputMapper<Policy>::KSUserInputMapper;
};

template <class Policy> class KSUserInputTraitsImpl : public KSUI::KSUserInputTraits<Policy> {
public:
  using KSUI::KSUserInputTraits<Policy>::KSUserInputTraits;
};

} // namespace KSUID

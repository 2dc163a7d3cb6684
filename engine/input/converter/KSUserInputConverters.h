#pragma once
// The converters that apply a mapper's rules to a device: analog ranges to
// virtual digital keys (AD), raw input copied to virtual input (direct) and
// held keys to virtual analog values (DA). Bits and analog halves are only
// ever added: the device clears its virtual input before the chain runs.
#include <cstdint>

#include "engine/input/extension/UserInputExtensionBase.h"

namespace KSUI {

class KSUserInputADConverter : public KSUID::UserInputExtensionBase<KSUserInputADConverter> {
public:
  struct LatchRecord {
    int32_t destination;
    int32_t source0;
    int32_t source1;
    uint32_t required;
    uint32_t excluded;
    bool on;
    bool SameAs(const LatchRecord& o) const {
      return destination == o.destination && source0 == o.source0 && source1 == o.source1 && required == o.required &&
             excluded == o.excluded;
    }
    // The latch's filter key: the records of one update mostly differ in
    // their destination, and equal records always share it.
    uint32_t Hash() const { return static_cast<uint32_t>(destination); }
  };

  explicit KSUserInputADConverter(KSKR::KSAllocator* allocator) : latch_(allocator) {}

  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
  const KSUID::LatchLists<LatchRecord>& GetLatch() const { return latch_; }

private:
  KSUID::LatchLists<LatchRecord> latch_;
};

class KSUserInputADConverterSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputADConverterSetting, KSUserInputADConverter> {
public:
  explicit KSUserInputADConverterSetting(KSKR::KSAllocator*) {}
};

struct KSUserInputSingleSourceLatchRecord {
  int32_t destination;
  int32_t source;
  uint32_t required;
  uint32_t excluded;
  bool on;
  bool SameAs(const KSUserInputSingleSourceLatchRecord& o) const {
    return destination == o.destination && source == o.source && required == o.required && excluded == o.excluded;
  }
  uint32_t Hash() const { return static_cast<uint32_t>(destination); }
};

class KSUserInputDirectConverter : public KSUID::UserInputExtensionBase<KSUserInputDirectConverter> {
public:
  using LatchRecord = KSUserInputSingleSourceLatchRecord;
  explicit KSUserInputDirectConverter(KSKR::KSAllocator* allocator) : latch_(allocator) {}

  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
  const KSUID::LatchLists<LatchRecord>& GetLatch() const { return latch_; }

private:
  KSUID::LatchLists<LatchRecord> latch_;
};

class KSUserInputDirectConverterSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputDirectConverterSetting, KSUserInputDirectConverter> {
public:
  explicit KSUserInputDirectConverterSetting(KSKR::KSAllocator*) {}
};

class KSUserInputDAConverter : public KSUID::UserInputExtensionBase<KSUserInputDAConverter> {
public:
  using LatchRecord = KSUserInputSingleSourceLatchRecord;
  explicit KSUserInputDAConverter(KSKR::KSAllocator* allocator) : latch_(allocator) {}

  template <class Policy>
  void Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>* mapper,
           KSUserInputTraits<Policy>* traits, float dt);
  const KSUID::LatchLists<LatchRecord>& GetLatch() const { return latch_; }

private:
  KSUID::LatchLists<LatchRecord> latch_;
};

class KSUserInputDAConverterSetting
    : public KSUID::UserInputExtensionSettingBase<KSUserInputDAConverterSetting, KSUserInputDAConverter> {
public:
  explicit KSUserInputDAConverterSetting(KSKR::KSAllocator*) {}
};

} // namespace KSUI

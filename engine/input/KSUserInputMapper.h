#pragma once
// The objects a device's mapping is made of, in the form the device core
// needs: the mapper (rules from physical to virtual keys, which its own
// builders add), the traits (the ordered settings of the extensions run over
// a mapper) and the mapper set (mappers with their traits, pushed onto a
// device's mapper slots). Each exists per threading policy and differs only
// in its lock.
#include <cstdint>

#include "engine/input/KSUserInputMappingContext.h"
#include "engine/input/MappingContextIterator.h"
#include "engine/input/UserInputExtension.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/runtime/KSPanic.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUI {

// The modifier condition of a rule with a digital side. Flags bit 0 latches
// the decision when the rule becomes active.
struct MappingCondition {
  uint32_t requiredModifiers = 0;
  uint32_t excludedModifiers = 0;
  uint32_t flags = 0;
};

// The rules from physical to virtual keys, one list per kind in order of
// first addition. A rule whose identity (kind, keys and, except A2A, the two
// masks) exists is overwritten in place. Keys are checked when the rule is
// added: the converters index by them every frame.
// Builders hold the lock for a whole build; a device holds its own mapper's
// lock through its update.
template <class Policy> class KSUserInputMapper {
public:
  explicit KSUserInputMapper(KSKR::KSAllocator* allocator)
      : allocator_(allocator), a2a_(allocator), d2d_(allocator), d2dNext_(allocator), d2a_(allocator), a2d_(allocator),
        aa2d_(allocator) {
    for (int32_t key = 0; key < kDigitalKeys; ++key)
      d2dFirst_[key] = d2dLast_[key] = -1;
    lock_.Initialize();
  }
  virtual ~KSUserInputMapper() {
    FreeAll(a2a_);
    FreeAll(a2d_);
    FreeAll(d2a_);
    FreeAll(aa2d_);
    FreeAll(d2d_);
    lock_.Finalize();
  }
  KSUserInputMapper(const KSUserInputMapper&) = delete;
  KSUserInputMapper& operator=(const KSUserInputMapper&) = delete;

  void Lock() { lock_.Lock(KSKR::KS_INFINITE); }
  void Unlock() { lock_.Unlock(); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  void AddA2A(int32_t destination, int32_t source) {
    CheckKey("A2A destination", destination, kAnalogKeys);
    CheckKey("A2A source", source, kAnalogKeys);
    KSUID::A2AMappingContext* c = FindA2A(destination, source);
    if (!c) c = Append(a2a_);
    c->Set(destination, source);
  }
  void AddD2D(int32_t destination, int32_t source, const MappingCondition& condition) {
    CheckKey("D2D destination", destination, kDigitalKeys);
    CheckKey("D2D source", source, kDigitalKeys);
    KSUID::D2DMappingContext* c =
        FindD2D(destination, source, condition.requiredModifiers, condition.excludedModifiers);
    if (!c) {
      c = Append(d2d_);
      try {
        d2dNext_.push_back(-1);
      } catch (...) {
        // An index that cannot grow must not leave a rule it does not know.
        d2d_.pop_back();
        c->~D2DMappingContext();
        KSFreeTo(c, alignof(KSUID::D2DMappingContext), allocator_);
        throw;
      }
      IndexD2D(static_cast<int32_t>(d2d_.size()) - 1, source);
    }
    c->Set(destination, source, condition.requiredModifiers, condition.excludedModifiers, condition.flags);
  }
  void AddD2A(int32_t destination, int32_t source, float value, const MappingCondition& condition) {
    CheckKey("D2A destination", destination, kAnalogKeys);
    CheckKey("D2A source", source, kDigitalKeys);
    KSUID::D2AMappingContext* c =
        FindD2A(destination, source, condition.requiredModifiers, condition.excludedModifiers);
    if (!c) c = Append(d2a_);
    c->Set(destination, source, value, condition.requiredModifiers, condition.excludedModifiers, condition.flags);
  }
  void AddA2D(int32_t destination, int32_t source, float lower, float upper, const MappingCondition& condition) {
    CheckKey("A2D destination", destination, kDigitalKeys);
    CheckKey("A2D source", source, kAnalogKeys);
    AdjustBounds(&lower, &upper);
    KSUID::A2DMappingContext* c =
        FindA2D(destination, source, condition.requiredModifiers, condition.excludedModifiers);
    if (!c) c = Append(a2d_);
    c->Set(destination, source, lower, upper, condition.requiredModifiers, condition.excludedModifiers,
           condition.flags);
  }
  void AddAA2D(int32_t destination, int32_t source0, int32_t source1, float lower0, float upper0, float lower1,
               float upper1, const MappingCondition& condition) {
    CheckKey("AA2D destination", destination, kDigitalKeys);
    CheckKey("AA2D source 0", source0, kAnalogKeys);
    CheckKey("AA2D source 1", source1, kAnalogKeys);
    AdjustBounds(&lower0, &upper0);
    AdjustBounds(&lower1, &upper1);
    KSUID::AA2DMappingContext* c =
        FindAA2D(destination, source0, source1, condition.requiredModifiers, condition.excludedModifiers);
    if (!c) c = Append(aa2d_);
    c->Set(destination, source0, source1, lower0, upper0, lower1, upper1, condition.requiredModifiers,
           condition.excludedModifiers, condition.flags);
  }

  // Four rectangles around the centre of a stick: a direction key is on
  // while its axis lies in [inner, outer] and the other axis within
  // inner + tolerance of the centre.
  void AddStickDirections(int32_t positiveYKey, int32_t negativeYKey, int32_t negativeXKey, int32_t positiveXKey,
                          int32_t axisX, int32_t axisY, float inner, float outer, float tolerance,
                          const MappingCondition& condition) {
    AddStickHorizontal(negativeXKey, positiveXKey, axisX, axisY, inner, outer, tolerance, condition);
    AddStickVertical(positiveYKey, negativeYKey, axisX, axisY, inner, outer, tolerance, condition);
  }
  void AddStickHorizontal(int32_t negativeXKey, int32_t positiveXKey, int32_t axisX, int32_t axisY, float inner,
                          float outer, float tolerance, const MappingCondition& condition) {
    const float cross = inner + tolerance;
    AddAA2D(negativeXKey, axisX, axisY, -outer, -inner, -cross, cross, condition);
    AddAA2D(positiveXKey, axisX, axisY, inner, outer, -cross, cross, condition);
  }
  // The same axis may be passed twice; the rule then tests it twice.
  void AddStickVertical(int32_t positiveYKey, int32_t negativeYKey, int32_t axisX, int32_t axisY, float inner,
                        float outer, float tolerance, const MappingCondition& condition) {
    const float cross = inner + tolerance;
    AddAA2D(negativeYKey, axisX, axisY, -cross, cross, -outer, -inner, condition);
    AddAA2D(positiveYKey, axisX, axisY, -cross, cross, inner, outer, condition);
  }

  KSUID::A2AMappingContext* FindA2A(int32_t destination, int32_t source) const {
    for (KSUID::A2AMappingContext* c : a2a_)
      if (c->GetDestinationKey() == destination && c->GetSourceKey(0) == source) return c;
    return nullptr;
  }
  KSUID::D2DMappingContext* FindD2D(int32_t destination, int32_t source, uint32_t required, uint32_t excluded) const {
    return FindSingle(d2d_, destination, source, required, excluded);
  }
  KSUID::D2AMappingContext* FindD2A(int32_t destination, int32_t source, uint32_t required, uint32_t excluded) const {
    return FindSingle(d2a_, destination, source, required, excluded);
  }
  KSUID::A2DMappingContext* FindA2D(int32_t destination, int32_t source, uint32_t required, uint32_t excluded) const {
    return FindSingle(a2d_, destination, source, required, excluded);
  }
  KSUID::AA2DMappingContext* FindAA2D(int32_t destination, int32_t source0, int32_t source1, uint32_t required,
                                      uint32_t excluded) const {
    for (KSUID::AA2DMappingContext* c : aa2d_)
      if (c->GetDestinationKey() == destination && c->GetSourceKey(0) == source0 && c->GetSourceKey(1) == source1 &&
          c->GetRequiredModifiers() == required && c->GetExcludedModifiers() == excluded)
        return c;
    return nullptr;
  }

  // --- queries: every context of a kind, or those of a source or destination ---
  template <class C> using All = KSUID::SentineledIterator<C*>;
  template <class C> using Filtered = KSUID::FilteredIterator<C>;

  All<KSUID::A2AMappingContext> GetA2AContexts() const { return All<KSUID::A2AMappingContext>(a2a_); }
  All<KSUID::D2DMappingContext> GetD2DContexts() const { return All<KSUID::D2DMappingContext>(d2d_); }
  All<KSUID::D2AMappingContext> GetD2AContexts() const { return All<KSUID::D2AMappingContext>(d2a_); }
  All<KSUID::A2DMappingContext> GetA2DContexts() const { return All<KSUID::A2DMappingContext>(a2d_); }
  All<KSUID::AA2DMappingContext> GetAA2DContexts() const { return All<KSUID::AA2DMappingContext>(aa2d_); }

  Filtered<KSUID::A2AMappingContext> GetA2AContextsBySource(int32_t key) const { return BySource(a2a_, key); }
  Filtered<KSUID::D2DMappingContext> GetD2DContextsBySource(int32_t key) const { return BySource(d2d_, key); }
  Filtered<KSUID::D2AMappingContext> GetD2AContextsBySource(int32_t key) const { return BySource(d2a_, key); }
  Filtered<KSUID::A2DMappingContext> GetA2DContextsBySource(int32_t key) const { return BySource(a2d_, key); }
  Filtered<KSUID::AA2DMappingContext> GetAA2DContextsBySources(int32_t key0, int32_t key1) const {
    return Filtered<KSUID::AA2DMappingContext>(aa2d_, KSUID::ContextPredicator(-1, key0, key1));
  }
  Filtered<KSUID::A2AMappingContext> GetA2AContextsByDestination(int32_t key) const { return ByDest(a2a_, key); }
  Filtered<KSUID::D2DMappingContext> GetD2DContextsByDestination(int32_t key) const { return ByDest(d2d_, key); }
  Filtered<KSUID::D2AMappingContext> GetD2AContextsByDestination(int32_t key) const { return ByDest(d2a_, key); }
  Filtered<KSUID::A2DMappingContext> GetA2DContextsByDestination(int32_t key) const { return ByDest(a2d_, key); }
  Filtered<KSUID::AA2DMappingContext> GetAA2DContextsByDestination(int32_t key) const { return ByDest(aa2d_, key); }

  // The D2D rules whose source key is down in the given 256-bit state, as
  // indices in rule order, so a frame's pass over the digital rules touches
  // only the rules that can fire. -1 when more than `capacity` are down.
  int32_t CollectD2DWithSourcesDown(const uint32_t* down, int32_t* indices, int32_t capacity) const {
    int32_t count = 0;
    for (int32_t word = 0; word < kDigitalKeys / 32; ++word) {
      for (uint32_t bits = down[word] & d2dSourceMask_[word]; bits != 0; bits &= bits - 1) {
        const int32_t key = word * 32 + __builtin_ctz(bits);
        for (int32_t i = d2dFirst_[key]; i >= 0; i = d2dNext_[static_cast<size_t>(i)]) {
          if (count == capacity) return -1;
          // Keys come in key order: insert each rule at its place in rule order.
          int32_t at = count++;
          for (; at > 0 && indices[at - 1] > i; --at)
            indices[at] = indices[at - 1];
          indices[at] = i;
        }
      }
    }
    return count;
  }
  // How many source keys of D2D rules are down in the given 256-bit state.
  int32_t CountD2DSourcesDown(const uint32_t* down) const {
    int32_t count = 0;
    for (int32_t word = 0; word < kDigitalKeys / 32; ++word) {
      // Counted in the word itself: without the processor's count
      // instruction in the build, the builtin is a library call.
      uint32_t x = down[word] & d2dSourceMask_[word];
      x = x - ((x >> 1) & 0x55555555u);
      x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
      x = (x + (x >> 4)) & 0x0F0F0F0Fu;
      count += static_cast<int32_t>((x * 0x01010101u) >> 24);
    }
    return count;
  }
  const KSUID::D2DMappingContext* GetD2DContext(int32_t index) const { return d2d_[static_cast<size_t>(index)]; }

  int32_t GetA2ACount() const { return static_cast<int32_t>(a2a_.size()); }
  int32_t GetD2DCount() const { return static_cast<int32_t>(d2d_.size()); }
  int32_t GetD2ACount() const { return static_cast<int32_t>(d2a_.size()); }
  int32_t GetA2DCount() const { return static_cast<int32_t>(a2d_.size()); }
  int32_t GetAA2DCount() const { return static_cast<int32_t>(aa2d_.size()); }

  // Nudges an endpoint at 0 away from it, then widens by 0.001 on both
  // sides, in single precision; the converters test lower <= v <= upper.
  static void AdjustBounds(float* lower, float* upper) {
    if (*upper == 0.0f)
      *upper = -0.0001f;
    else if (*lower == 0.0f)
      *lower = 0.0001f;
    *lower = *lower - 0.001f;
    *upper = *upper + 0.001f;
  }

private:
  static constexpr int32_t kAnalogKeys = 128;
  static constexpr int32_t kDigitalKeys = 256;

  static void CheckKey(const char* what, int32_t key, int32_t count) {
    if (key < 0 || key >= count) KS_PANIC("KSUserInputMapper", 0, "%s key out of range: %d", what, key);
  }
  template <class C> C* Append(KSUT::KSVector<C*>& list) {
    void* block = KSAllocateFrom(sizeof(C), alignof(C), allocator_);
    if (!block) {
      KS_PANIC("KSUserInputMapper", 0, "Could not allocate a mapping context.");
      __builtin_unreachable();
    }
    C* context = new (block) C();
    try {
      list.push_back(context);
    } catch (...) {
      // A list that cannot grow must not strand the context.
      context->~C();
      KSFreeTo(context, alignof(C), allocator_);
      throw;
    }
    return context;
  }
  template <class C> void FreeAll(KSUT::KSVector<C*>& list) {
    for (C* c : list) {
      c->~C();
      KSFreeTo(c, alignof(C), allocator_);
    }
    list.clear();
  }
  template <class C>
  static C* FindSingle(const KSUT::KSVector<C*>& list, int32_t destination, int32_t source, uint32_t required,
                       uint32_t excluded) {
    for (C* c : list)
      if (c->GetDestinationKey() == destination && c->GetSourceKey(0) == source &&
          c->GetRequiredModifiers() == required && c->GetExcludedModifiers() == excluded)
        return c;
    return nullptr;
  }
  // Chains the new rule at `index` behind the last one of its source. A
  // found rule keeps its source, so only a new rule changes the chains.
  void IndexD2D(int32_t index, int32_t source) {
    if (d2dLast_[source] >= 0)
      d2dNext_[static_cast<size_t>(d2dLast_[source])] = index;
    else
      d2dFirst_[source] = index;
    d2dLast_[source] = index;
    d2dSourceMask_[source >> 5] |= 1u << (source & 31);
  }
  template <class C> static Filtered<C> BySource(const KSUT::KSVector<C*>& list, int32_t key) {
    return Filtered<C>(list, KSUID::ContextPredicator(-1, key, -1));
  }
  template <class C> static Filtered<C> ByDest(const KSUT::KSVector<C*>& list, int32_t key) {
    return Filtered<C>(list, KSUID::ContextPredicator(key, -1, -1));
  }

  KSKR::KSAllocator* allocator_;
  KSUT::KSVector<KSUID::A2AMappingContext*> a2a_;
  KSUT::KSVector<KSUID::D2DMappingContext*> d2d_;
  // The D2D rules by source key: the first and last rule of each key and,
  // per rule, the next one of the same key (-1 ends a chain), with the keys
  // that have any.
  int32_t d2dFirst_[kDigitalKeys];
  int32_t d2dLast_[kDigitalKeys];
  KSUT::KSVector<int32_t> d2dNext_;
  uint32_t d2dSourceMask_[kDigitalKeys / 32] = {};
  KSUT::KSVector<KSUID::D2AMappingContext*> d2a_;
  KSUT::KSVector<KSUID::A2DMappingContext*> a2d_;
  KSUT::KSVector<KSUID::AA2DMappingContext*> aa2d_;
  typename Policy::SyncObject lock_;
};

// Owns its settings; their order is the run order of the extensions built
// from them.
template <class Policy> class KSUserInputTraits {
public:
  // Starts with the five settings every device chain runs: physical
  // analog modifier, direct, AD and DA converters, virtual analog modifier.
  explicit KSUserInputTraits(KSKR::KSAllocator* allocator)
      : allocator_(allocator), settings_(allocator), settingKeys_(allocator) {
    lock_.Initialize();
    AddDefaultSettings();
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

  // Forwarders to the analog modifier settings.
  void SetPhysicalAnalogModifier(int32_t key, float deadZone, int32_t pairKey, float pairDeadZone, float scale,
                                 float limit, bool rescale);
  void SetPhysicalAnalogModifier(int32_t key, float deadZone, float scale, float limit, bool rescale);
  void SetVirtualDeadZone(int32_t key, float deadZone);
  void SetVirtualOffset(int32_t key, float offset);
  void SetVirtualScale(int32_t key, float scale);
  void SetVirtualLimit(int32_t key, float limit);
  void SetVirtualPairedDeadZone(int32_t keyA, int32_t keyB, float deadZone);
  void SetVirtualPairedDeadZone(int32_t keyA, int32_t keyB, float deadZoneA, float deadZoneB);

  // The setting of class T, made on the traits' allocator when absent and
  // put first or last; one that exists stays where it is. Takes no lock.
  template <class T> T* GetExtensionSetting(bool atFront) {
    static_assert(alignof(T) <= 8, "settings are freed with an alignment of 8");
    const KSUID::UserInputTypeKey key = KSUID::UserInputTypeKeyOf<T>::Get();
    const KSUID::UserInputTypeKey* keys = settingKeys_.data();
    for (size_t i = 0, n = settingKeys_.size(); i < n; ++i)
      if (keys[i] == key) return static_cast<T*>(settings_.data()[i]);
    void* block = KSAllocateFrom(sizeof(T), 8, allocator_);
    if (!block) {
      KS_PANIC("KSUserInputTraits", 0, "Could not allocate an extension setting.");
      __builtin_unreachable();
    }
    T* setting = new (block) T(allocator_);
    try {
      AppendSetting(setting, atFront);
    } catch (...) {
      setting->~T();
      KSFreeTo(setting, 8, allocator_);
      throw;
    }
    return setting;
  }

protected:
  // Takes ownership: the setting must come from this traits' allocator.
  void AppendSetting(KSUID::UserInputExtensionSetting* setting, bool atFront) {
    const KSUID::UserInputTypeKey key = setting->GetTypeKey();
    if (atFront)
      settingKeys_.insert(settingKeys_.begin(), key);
    else
      settingKeys_.push_back(key);
    try {
      if (atFront)
        settings_.insert(settings_.begin(), setting);
      else
        settings_.push_back(setting);
    } catch (...) {
      if (atFront)
        settingKeys_.erase(settingKeys_.begin());
      else
        settingKeys_.pop_back();
      throw;
    }
  }

private:
  void AddDefaultSettings();

  KSKR::KSAllocator* allocator_;
  typename Policy::SyncObject lock_;
  KSUT::KSVector<KSUID::UserInputExtensionSetting*> settings_;
  // The settings' type keys, in the same order: every extension looks its
  // setting up each frame, and a setting's key never changes.
  KSUT::KSVector<KSUID::UserInputTypeKey> settingKeys_;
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
  bool IsKeptOnReset(int32_t i) const { return entries_[static_cast<size_t>(i)].keepOnReset; }
  bool GetKeepOnReset(int32_t i) const { return IsKeptOnReset(i); }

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

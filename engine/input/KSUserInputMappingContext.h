#pragma once
// Mapping contexts: the rules a mapper holds, one record per rule. Each kind
// names a destination virtual key, one or two physical source keys and what
// turns the source into the destination; the converters and the iterator
// filters read them through one virtual interface without knowing the kind.
// They compute nothing.
#include <cstdint>

namespace KSUI {

class KSUserInputMappingContext {
public:
  virtual ~KSUserInputMappingContext() = default;
  virtual bool IsSourceAnalog() const = 0;
  virtual bool IsDestinationAnalog() const = 0;
  // Single-source kinds answer every index with their one source, so a
  // filter on source 1 also selects them.
  virtual int32_t GetSourceKey(int32_t index) const = 0;
  virtual int32_t GetSourceCount() const = 0;
  virtual uint32_t GetRequiredModifiers() const = 0;
  virtual uint32_t GetExcludedModifiers() const = 0;
  virtual uint32_t GetFlags() const = 0;
  virtual int32_t GetDestinationKey() const = 0;
};

} // namespace KSUI

namespace KSUID {

// What every kind holds besides its sources: the destination key and the
// modifier and flag words (which a kind that takes no modifiers leaves 0).
class KSUserInputMappingContextImpl : public KSUI::KSUserInputMappingContext {
public:
  ~KSUserInputMappingContextImpl() override = default;
  uint32_t GetRequiredModifiers() const override { return required_; }
  uint32_t GetExcludedModifiers() const override { return excluded_; }
  uint32_t GetFlags() const override { return flags_; }
  int32_t GetDestinationKey() const override { return destination_; }

protected:
  void SetCommon(int32_t destination, uint32_t required, uint32_t excluded, uint32_t flags) {
    destination_ = destination;
    required_ = required;
    excluded_ = excluded;
    flags_ = flags;
  }

private:
  int32_t destination_ = -1;
  uint32_t required_ = 0;
  uint32_t excluded_ = 0;
  uint32_t flags_ = 0;
};

class A2AMappingContext final : public KSUserInputMappingContextImpl {
public:
  bool IsSourceAnalog() const override { return true; }
  bool IsDestinationAnalog() const override { return true; }
  int32_t GetSourceKey(int32_t) const override { return source_; }
  int32_t GetSourceCount() const override { return 1; }

  void Set(int32_t destination, int32_t source) {
    SetCommon(destination, 0, 0, 0);
    source_ = source;
  }

private:
  int32_t source_ = -1;
};

class D2DMappingContext final : public KSUserInputMappingContextImpl {
public:
  bool IsSourceAnalog() const override { return false; }
  bool IsDestinationAnalog() const override { return false; }
  int32_t GetSourceKey(int32_t) const override { return source_; }
  int32_t GetSourceCount() const override { return 1; }

  void Set(int32_t destination, int32_t source, uint32_t required, uint32_t excluded, uint32_t flags) {
    SetCommon(destination, required, excluded, flags);
    source_ = source;
  }

private:
  int32_t source_ = -1;
};

class A2DMappingContext final : public KSUserInputMappingContextImpl {
public:
  bool IsSourceAnalog() const override { return true; }
  bool IsDestinationAnalog() const override { return false; }
  int32_t GetSourceKey(int32_t) const override { return source_; }
  int32_t GetSourceCount() const override { return 1; }

  void Set(int32_t destination, int32_t source, float lower, float upper, uint32_t required, uint32_t excluded,
           uint32_t flags) {
    SetCommon(destination, required, excluded, flags);
    source_ = source;
    lower_ = lower;
    upper_ = upper;
  }
  float GetLowerBound() const { return lower_; }
  float GetUpperBound() const { return upper_; }

private:
  int32_t source_ = -1;
  float lower_ = 0.0f;
  float upper_ = 0.0f;
};

class D2AMappingContext final : public KSUserInputMappingContextImpl {
public:
  bool IsSourceAnalog() const override { return false; }
  bool IsDestinationAnalog() const override { return true; }
  int32_t GetSourceKey(int32_t) const override { return source_; }
  int32_t GetSourceCount() const override { return 1; }

  void Set(int32_t destination, int32_t source, float value, uint32_t required, uint32_t excluded, uint32_t flags) {
    SetCommon(destination, required, excluded, flags);
    source_ = source;
    value_ = value;
  }
  float GetValue() const { return value_; }

private:
  int32_t source_ = -1;
  float value_ = 0.0f;
};

class AA2DMappingContext final : public KSUserInputMappingContextImpl {
public:
  bool IsSourceAnalog() const override { return true; }
  bool IsDestinationAnalog() const override { return false; }
  // Index 0 or 1; anything else is the caller's error and reads source 1.
  int32_t GetSourceKey(int32_t index) const override { return index == 0 ? source_[0] : source_[1]; }
  int32_t GetSourceCount() const override { return 2; }

  void Set(int32_t destination, int32_t source0, int32_t source1, float lower0, float upper0, float lower1,
           float upper1, uint32_t required, uint32_t excluded, uint32_t flags) {
    SetCommon(destination, required, excluded, flags);
    source_[0] = source0;
    source_[1] = source1;
    lower_[0] = lower0;
    lower_[1] = lower1;
    upper_[0] = upper0;
    upper_[1] = upper1;
  }
  float GetLowerBound(int32_t index) const { return lower_[index == 0 ? 0 : 1]; }
  float GetUpperBound(int32_t index) const { return upper_[index == 0 ? 0 : 1]; }

private:
  int32_t source_[2] = {-1, -1};
  float lower_[2] = {};
  float upper_[2] = {};
};

} // namespace KSUID

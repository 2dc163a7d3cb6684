#pragma once
// Iterators over engine vectors: the plain one visits every element in
// order; the filtered one visits only the mapping contexts a predicate
// accepts, -1 in the predicate standing for any key.
#include <cstdint>

#include "engine/input/KSUserInputMappingContext.h"
#include "engine/runtime/container/KSVector.h"

namespace KSUID {

class ContextPredicator {
public:
  ContextPredicator(int32_t destination, int32_t source0, int32_t source1)
      : source0_(source0), source1_(source1), destination_(destination) {}

  bool Matches(const KSUI::KSUserInputMappingContext& context) const {
    if (destination_ != -1 && destination_ != context.GetDestinationKey()) return false;
    if (source0_ != -1 && source0_ != context.GetSourceKey(0)) return false;
    if (source1_ != -1 && source1_ != context.GetSourceKey(1)) return false;
    return true;
  }

private:
  int32_t source0_;
  int32_t source1_;
  int32_t destination_;
};

// Reading or advancing an iterator at its end is the caller's error. Two
// iterators are equal when both are at their end or both rest on the same
// element value.
template <class T, class Impl> class BaseIterator {
public:
  virtual ~BaseIterator() = default;
  bool IsValid() const { return !Self().AtEnd(); }
  bool IsEnd() const { return Self().AtEnd(); }
  bool operator==(const BaseIterator& other) const {
    if (IsEnd() || other.IsEnd()) return IsEnd() == other.IsEnd();
    return Self().Current() == other.Self().Current();
  }

protected:
  BaseIterator() = default;
  BaseIterator(const BaseIterator&) = default;
  BaseIterator& operator=(const BaseIterator&) = default;

private:
  const Impl& Self() const { return static_cast<const Impl&>(*this); }
};

template <class E> class SentineledIterator : public BaseIterator<E, SentineledIterator<E>> {
public:
  explicit SentineledIterator(const KSUT::KSVector<E>& vector)
      : current_(vector.data()), end_(vector.data() + vector.size()) {}
  SentineledIterator(const SentineledIterator&) = default;

  bool AtEnd() const { return current_ == end_; }
  const E& Current() const { return *current_; }
  const E& operator*() const { return *current_; }
  SentineledIterator& operator++() {
    ++current_;
    return *this;
  }

private:
  const E* current_;
  const E* end_;
};

template <class E> class FilteredIterator : public BaseIterator<KSUI::KSUserInputMappingContext*, FilteredIterator<E>> {
public:
  FilteredIterator(const KSUT::KSVector<E*>& vector, const ContextPredicator& predicate)
      : current_(vector.data()), end_(vector.data() + vector.size()), predicate_(predicate) {
    SkipMismatches();
  }
  FilteredIterator(const FilteredIterator&) = default;

  bool AtEnd() const { return current_ == end_; }
  KSUI::KSUserInputMappingContext* Current() const { return *current_; }
  KSUI::KSUserInputMappingContext* operator*() const { return *current_; }
  FilteredIterator& operator++() {
    ++current_;
    SkipMismatches();
    return *this;
  }

private:
  void SkipMismatches() {
    while (current_ != end_ && !predicate_.Matches(**current_))
      ++current_;
  }
  E* const* current_;
  E* const* end_;
  ContextPredicator predicate_;
};

} // namespace KSUID

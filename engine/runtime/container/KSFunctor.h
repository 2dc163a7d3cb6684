#pragma once
// Type-erased callables whose handler objects live in memory chosen by a
// model class: the handler derives from the model, so the model's class-level
// operator new and delete decide where it lives. A model's operator new may
// answer null (it is then declared noexcept); making or cloning a handler
// then gives null instead of throwing.
//
// Ownership: whoever holds the handler pointer deletes it; Clone hands out a
// new handler of the same target. Threads: a handler is used by one thread at
// a time; the model's allocator decides what may run concurrently.
#include <utility>

namespace KSUT {

template <class Signature, class Model> class KSFunctor;

template <class R, class... Args, class Model> class KSFunctor<R(Args...), Model> : public Model {
public:
  ~KSFunctor() override = default;
  virtual KSFunctor* Clone() const = 0;
  virtual R Invoke(Args... args) = 0;
};

template <class Signature, class Model, class Target> class KSFunctorImpl;

template <class R, class... Args, class Model, class Target>
class KSFunctorImpl<R(Args...), Model, Target> final : public KSFunctor<R(Args...), Model> {
public:
  explicit KSFunctorImpl(Target target) : target_(std::move(target)) {}
  KSFunctor<R(Args...), Model>* Clone() const override { return new KSFunctorImpl(target_); }
  R Invoke(Args... args) override { return target_(std::forward<Args>(args)...); }

private:
  Target target_;
};

// A handler over the target, allocated through the model; null when the
// model has no memory.
template <class Signature, class Model, class Target> KSFunctor<Signature, Model>* KSMakeFunctor(Target target) {
  return new KSFunctorImpl<Signature, Model, Target>(std::move(target));
}

} // namespace KSUT

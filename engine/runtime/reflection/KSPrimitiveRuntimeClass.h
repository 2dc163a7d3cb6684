#pragma once
// The runtime classes of the built-in types: every arithmetic type, bool,
// void, their pointer-to-pointer forms, and "<function>", the owner of the
// global functions. Invokers and type checks name built-in parameters and
// results by their keys. Primitive classes are registered before the entry
// point and cannot create or destroy instances.
#include "engine/runtime/reflection/KSRuntimeClassImpl.h"

namespace KSRF {

// The primitive runtime class of T (any spelling: `const int`, `long long`).
template <class T> KSRuntimeClass* KSGetPrimitiveRuntimeClass() {
  static_assert(KSIsPrimitiveRuntimeType<T>, "T has no primitive runtime class");
  return KSRuntimeClassImpl<KSCanonicalType<T>, true>::GetInstance();
}

} // namespace KSRF

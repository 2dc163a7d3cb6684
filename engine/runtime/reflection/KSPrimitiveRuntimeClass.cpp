// Implements KSPrimitiveRuntimeClass: the runtime classes of the built-in types.
#include "engine/runtime/reflection/KSPrimitiveRuntimeClass.h"

#include "engine/runtime/KSPanic.h"

namespace KSRF {

namespace detail {
void PrimitiveInstanceDestroyed() {
  KS_PANIC(nullptr, 173, "Must be a programming error. Primitive Objects cannot be created from Reflection.");
}
} // namespace detail

namespace {

// The type behind "<function>"; nothing but the class ever names it.
struct FunctionType {};

// One initialiser per class, in this order: within one file they run top to
// bottom, so equal-length names keep this order in the class table.
#define KS_PRIMITIVE_RUNTIME_CLASS(Type, name)                                                                         \
  const KSRuntimeClassDeclaration<Type, true> KS_RUNTIME_CLASS_CONCAT(primitive_, __COUNTER__)(name, u"" name)

KS_PRIMITIVE_RUNTIME_CLASS(FunctionType, "<function>");
KS_PRIMITIVE_RUNTIME_CLASS(void, "void");
KS_PRIMITIVE_RUNTIME_CLASS(int8_t, "ks_int8");
KS_PRIMITIVE_RUNTIME_CLASS(int16_t, "ks_int16");
KS_PRIMITIVE_RUNTIME_CLASS(int32_t, "ks_int32");
KS_PRIMITIVE_RUNTIME_CLASS(int64_t, "ks_int64");
KS_PRIMITIVE_RUNTIME_CLASS(uint8_t, "ks_uint8");
KS_PRIMITIVE_RUNTIME_CLASS(uint16_t, "ks_uint16");
KS_PRIMITIVE_RUNTIME_CLASS(uint32_t, "ks_uint32");
KS_PRIMITIVE_RUNTIME_CLASS(uint64_t, "ks_uint64");
KS_PRIMITIVE_RUNTIME_CLASS(char, "ks_char");
KS_PRIMITIVE_RUNTIME_CLASS(float, "ks_float32");
KS_PRIMITIVE_RUNTIME_CLASS(double, "ks_float64");
KS_PRIMITIVE_RUNTIME_CLASS(int8_t**, "ks_int8 **");
KS_PRIMITIVE_RUNTIME_CLASS(int16_t**, "ks_int16 **");
KS_PRIMITIVE_RUNTIME_CLASS(int32_t**, "ks_int32 **");
KS_PRIMITIVE_RUNTIME_CLASS(int64_t**, "ks_int64 **");
KS_PRIMITIVE_RUNTIME_CLASS(uint8_t**, "ks_uint8 **");
KS_PRIMITIVE_RUNTIME_CLASS(uint16_t**, "ks_uint16 **");
KS_PRIMITIVE_RUNTIME_CLASS(uint32_t**, "ks_uint32 **");
KS_PRIMITIVE_RUNTIME_CLASS(uint64_t**, "ks_uint64 **");
KS_PRIMITIVE_RUNTIME_CLASS(char**, "ks_char **");
KS_PRIMITIVE_RUNTIME_CLASS(float**, "ks_float32 **");
KS_PRIMITIVE_RUNTIME_CLASS(double**, "ks_float64 **");
KS_PRIMITIVE_RUNTIME_CLASS(void**, "void**");
KS_PRIMITIVE_RUNTIME_CLASS(bool, "bool");
KS_PRIMITIVE_RUNTIME_CLASS(bool**, "bool **");
KS_PRIMITIVE_RUNTIME_CLASS(char16_t, "ks_wchar");
KS_PRIMITIVE_RUNTIME_CLASS(char16_t**, "ks_wchar **");

#undef KS_PRIMITIVE_RUNTIME_CLASS

} // namespace

KSRuntimeClass* detail::FunctionOwnerClass() { return KSRuntimeClassImpl<FunctionType, true>::GetInstance(); }

} // namespace KSRF

// Implements KSAbstractInvokeContext: invoke contexts.
#include "engine/runtime/reflection/KSAbstractInvokeContext.h"

#include <cmath>
#include <cstring>

#include "engine/runtime/reflection/KSInvokeConversion.h"

namespace KSRF {

KSTypeKey KSGetNumericStorageKey() {
  static char byte = 0;
  return reinterpret_cast<KSTypeKey>(&byte);
}

KSAbstractInvokeContext::KSAbstractInvokeContext() {
  std::memset(&paramSignature_, 0, sizeof(paramSignature_));
  std::memset(&storageSignature_, 0, sizeof(storageSignature_));
  std::memset(values_, 0, sizeof(values_));
  paramSignature_.words[15] = KS_TYPE_KEY_ANY;
  storageSignature_.words[15] = KS_TYPE_KEY_ANY;
}

bool KSAbstractInvokeContext::Slot(int32_t index) {
  if (index < 0 || index >= KS_INVOKE_MAX_ARGUMENTS) {
    // One more than any invoker takes: every invoker's count check refuses.
    argumentCount_ = KS_INVOKE_MAX_ARGUMENTS + 1;
    return false;
  }
  if (argumentCount_ < index + 1) argumentCount_ = static_cast<uint8_t>(index + 1);
  return true;
}

void KSAbstractInvokeContext::SetKeys(int32_t index, KSTypeKey exact, KSTypeKey storage, bool typed, bool pointer) {
  paramSignature_.words[index] = exact;
  storageSignature_.words[index] = storage;
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  typedMask_ = static_cast<uint16_t>(typed ? typedMask_ | bit : typedMask_ & ~bit);
  pointerMask_ = static_cast<uint16_t>(pointer ? pointerMask_ | bit : pointerMask_ & ~bit);
}

bool KSAbstractInvokeContext::SetInt(int32_t index, int32_t value) {
  if (!Slot(index)) return false;
  const KSTypeKey key = KSTypeKeys<int32_t>::Value();
  values_[index] = {static_cast<double>(value), static_cast<uint64_t>(static_cast<int64_t>(value)), value,
                    KS_INVOKE_VALUE_NUMBER, key};
  SetKeys(index, key, KSGetNumericStorageKey(), false, false);
  return true;
}

bool KSAbstractInvokeContext::SetDouble(int32_t index, double value) {
  if (!Slot(index)) return false;
  const KSTypeKey key = KSTypeKeys<double>::Value();
  values_[index] = {value, KSInvokeConversion::ToUnsigned(value), KSInvokeConversion::ToSigned(value),
                    KS_INVOKE_VALUE_NUMBER, key};
  SetKeys(index, key, KSGetNumericStorageKey(), false, false);
  return true;
}

bool KSAbstractInvokeContext::SetBool(int32_t index, bool value) {
  if (!Slot(index)) return false;
  const KSTypeKey key = KSTypeKeys<bool>::Value();
  values_[index] = {value ? 1.0 : 0.0, value ? 1u : 0u, value ? 1 : 0, KS_INVOKE_VALUE_NUMBER, key};
  SetKeys(index, key, KSGetNumericStorageKey(), false, false);
  return true;
}

bool KSAbstractInvokeContext::SetPointer(int32_t index, const void* pointer, KSTypeKey key) {
  if (!Slot(index)) return false;
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
  values_[index] = {0.0, address, static_cast<int64_t>(address), KS_INVOKE_VALUE_POINTER, key};
  SetKeys(index, key, key, false, true);
  return true;
}

bool KSAbstractInvokeContext::SetString(int32_t index, const char* text) {
  return SetPointer(index, text, KSTypeKeys<char>::Pointer());
}

bool KSAbstractInvokeContext::SetWideString(int32_t index, const char16_t* text) {
  return SetPointer(index, text, KSTypeKeys<char16_t>::Pointer());
}

bool KSAbstractInvokeContext::SetTypedArg(int32_t index, const KSTypedArg& argument) {
  if (!Slot(index)) return false;
  typedArgs_[index] = argument;
  values_[index] = {0.0, 0, 0, 0, 0};
  SetKeys(index, KS_TYPE_KEY_ANY, KS_TYPE_KEY_ANY, true, true);
  return true;
}

bool KSAbstractInvokeContext::SetNull(int32_t index) {
  if (!Slot(index)) return false;
  typedArgs_[index] = {};
  values_[index] = {0.0, 0, 0, 0, 0};
  SetKeys(index, KS_TYPE_KEY_ANY, KS_TYPE_KEY_ANY, false, false);
  return true;
}

void KSAbstractInvokeContext::ClearArguments() {
  for (int32_t i = 0; i < 15; ++i) {
    paramSignature_.words[i] = 0;
    storageSignature_.words[i] = 0;
    typedArgs_[i] = {};
  }
  std::memset(values_, 0, sizeof(values_));
  argumentCount_ = 0;
  typedMask_ = static_cast<uint16_t>(typedMask_ & KS_INVOKE_CHECK_TARGET);
  pointerMask_ = 0;
}

double KSInvokeResult::GetNumber() const {
  double number;
  std::memcpy(&number, storage, sizeof(number));
  return number;
}

uint64_t KSInvokeResult::GetUnsigned() const {
  uint64_t value;
  std::memcpy(&value, storage + 8, sizeof(value));
  return value;
}

void KSInvokeResult::SetNumber(double number, uint64_t unsignedValue, int64_t integer, KSTypeKey valueKey) {
  std::memcpy(storage, &number, sizeof(number));
  std::memcpy(storage + 8, &unsignedValue, sizeof(unsignedValue));
  pointer = static_cast<uint64_t>(integer);
  kind = KS_INVOKE_RESULT_NUMBER;
  key = valueKey;
}

} // namespace KSRF

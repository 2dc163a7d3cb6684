#pragma once
// Invoke contexts: what a caller who knows a function only by name fills with
// up to 15 arguments (plain values, or objects named with their runtime
// class) and reads the result from. Contexts live on the caller's stack, own
// nothing and are used by one thread. Numbers are kept in three forms when set
// so that unpacking them for any parameter type is a single load.
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"

namespace KSRF {

class KSMethodResolver;

constexpr int32_t KS_INVOKE_MAX_ARGUMENTS = 15;
// Signature words with a fixed meaning: no parameter here, any type here.
constexpr KSTypeKey KS_TYPE_KEY_NONE = 0;
constexpr KSTypeKey KS_TYPE_KEY_ANY = -1;

// Argument i's key in words 0 to 14; word 15 is -1 in a context and the
// invoker's address in an invoker's signature.
struct KSSignature {
  KSTypeKey words[16];
};
static_assert(sizeof(KSSignature) == 128);

// The storage key of every number and boolean; no runtime class has it.
KSTypeKey KSGetNumericStorageKey();

// Value-slot kinds (bits).
constexpr uint32_t KS_INVOKE_VALUE_NUMBER = 1;
constexpr uint32_t KS_INVOKE_VALUE_POINTER = 2;
constexpr uint32_t KS_INVOKE_VALUE_OBJECT = 4;

struct KSInvokeValue {
  double number;
  uint64_t unsignedValue;
  int64_t integer; // also the address of a pointer argument
  uint32_t kind;
  KSTypeKey valueKey;
};

// The typed-mask bit asking the invoker to verify the target object.
constexpr uint16_t KS_INVOKE_CHECK_TARGET = 0x8000;

class KSAbstractInvokeContext {
public:
  KSAbstractInvokeContext();
  KSAbstractInvokeContext(const KSAbstractInvokeContext&) = delete;
  KSAbstractInvokeContext& operator=(const KSAbstractInvokeContext&) = delete;

  // Each setter raises the argument count to index + 1. An index from 15 up
  // is refused: nothing is stored, false is returned and the context is
  // marked overfull, so that no invoker accepts it.
  bool SetInt(int32_t index, int32_t value);
  bool SetDouble(int32_t index, double value);
  bool SetBool(int32_t index, bool value);
  // The pointee's pointer key (KSPointerKeyOf), or the key a type without
  // runtime class is named by.
  bool SetPointer(int32_t index, const void* pointer, KSTypeKey key);
  bool SetString(int32_t index, const char* text);
  bool SetWideString(int32_t index, const char16_t* text);
  bool SetTypedArg(int32_t index, const KSTypedArg& argument);
  bool SetNull(int32_t index);
  // Forgets every argument (the target check request of a method context
  // stays).
  void ClearArguments();

  int32_t GetArgumentCount() const { return argumentCount_; }
  const KSSignature& GetParamSignature() const { return paramSignature_; }
  const KSSignature& GetStorageSignature() const { return storageSignature_; }
  const KSTypedArg& GetTypedArg(int32_t index) const { return typedArgs_[index]; }
  const KSInvokeValue& GetValue(int32_t index) const { return values_[index]; }
  uint16_t GetTypedMask() const { return typedMask_; }
  uint16_t GetPointerMask() const { return pointerMask_; }
  void ClearTargetCheck() { typedMask_ = static_cast<uint16_t>(typedMask_ & ~KS_INVOKE_CHECK_TARGET); }

protected:
  ~KSAbstractInvokeContext() = default;
  void RequestTargetCheck() { typedMask_ |= KS_INVOKE_CHECK_TARGET; }

private:
  bool Slot(int32_t index);
  void SetKeys(int32_t index, KSTypeKey exact, KSTypeKey storage, bool typed, bool pointer);

  KSSignature paramSignature_;
  KSSignature storageSignature_;
  KSTypedArg typedArgs_[KS_INVOKE_MAX_ARGUMENTS];
  KSInvokeValue values_[KS_INVOKE_MAX_ARGUMENTS];
  uint8_t argumentCount_ = 0;
  uint16_t typedMask_ = 0;
  uint16_t pointerMask_ = 0;
};

class KSRuntimeConstructionContext : public KSAbstractInvokeContext {
public:
  // Null takes the runtime heap.
  explicit KSRuntimeConstructionContext(KSKR::KSAllocator* allocator = nullptr) : allocator_(allocator) {}
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  void SetAllocator(KSKR::KSAllocator* allocator) { allocator_ = allocator; }
  // Part of the context's layout; nothing in this system sets it.
  uint8_t GetFlags() const { return flags_; }

private:
  KSKR::KSAllocator* allocator_;
  uint8_t flags_ = 0;
};

// Result kinds (low three bits).
constexpr uint32_t KS_INVOKE_RESULT_NONE = 0;
constexpr uint32_t KS_INVOKE_RESULT_NUMBER = 1;
constexpr uint32_t KS_INVOKE_RESULT_POINTER = 2;
constexpr uint32_t KS_INVOKE_RESULT_REFERENCE = 3;
constexpr uint32_t KS_INVOKE_RESULT_OBJECT = 4;

struct KSInvokeResult {
  alignas(16) unsigned char storage[256];
  uint64_t pointer = 0;
  uint32_t kind = KS_INVOKE_RESULT_NONE;
  KSTypeKey key = 0;

  double GetNumber() const;
  uint64_t GetUnsigned() const;
  void* GetPointer() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(pointer)); }
  void SetNumber(double number, uint64_t unsignedValue, int64_t integer, KSTypeKey valueKey);
};

class KSMethodInvokeContext : public KSAbstractInvokeContext {
public:
  // Script calls ask for the target check.
  explicit KSMethodInvokeContext(bool checkTarget = true) {
    if (checkTarget) RequestTargetCheck();
  }
  void SetTarget(const KSTypedArg& target) { target_ = target; }
  const KSTypedArg& GetTarget() const { return target_; }
  KSInvokeResult& GetResult() { return result_; }
  const KSInvokeResult& GetResult() const { return result_; }
  KSMethodResolver* GetEntry() const { return entry_; }
  void SetEntry(KSMethodResolver* entry) { entry_ = entry; }

private:
  KSInvokeResult result_;
  KSMethodResolver* entry_ = nullptr;
  KSTypedArg target_;
};

class KSFunctionInvokeContext : public KSAbstractInvokeContext {
public:
  KSInvokeResult& GetResult() { return result_; }
  const KSInvokeResult& GetResult() const { return result_; }
  KSMethodResolver* GetEntry() const { return entry_; }
  void SetEntry(KSMethodResolver* entry) { entry_ = entry; }

private:
  KSInvokeResult result_;
  KSMethodResolver* entry_ = nullptr;
};

} // namespace KSRF

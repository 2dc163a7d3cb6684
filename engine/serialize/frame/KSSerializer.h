#pragma once
// The engine's object serialization frame: a serializer front end made for
// one stream and one format runs one document through an archive (loading
// with KSIArchive, saving with KSOArchive) over a format back end. Objects
// take part by deriving from KSSerializable, or reflectively through a
// "_Serialize" method of their runtime class. Builds on the kernel's
// allocators, the runtime classes and the engine streams.
//
// Failures never reach the caller as exceptions: every failure below
// Serialize stores its code and diagnostic text in the serializer and leaves
// through a private exception that Serialize catches. Objects already stored
// stay with their owner; the caller owns (and frees) what was loaded.
// One thread at a time.
#include <cstddef>
#include <cstdint>

#include "engine/kernel/allocator/KSAllocator.h"

namespace KSIO {
class KSReader;
class KSWriter;
} // namespace KSIO

namespace KSRF {
class KSRuntimeClass;
}

namespace KSSZ {

class KSArchive;
class KSIArchive;
class KSOArchive;

// Error codes of Serialize.
constexpr int32_t KS_SERIALIZE_OK = 0;
constexpr int32_t KS_SERIALIZE_ERROR_NAME_MISMATCH = 1;
constexpr int32_t KS_SERIALIZE_ERROR_WRITE = 4;
constexpr int32_t KS_SERIALIZE_ERROR_BEGIN_DOCUMENT = 5;
constexpr int32_t KS_SERIALIZE_ERROR_END_DOCUMENT = 6;
constexpr int32_t KS_SERIALIZE_ERROR_OBJECT = 7;
constexpr int32_t KS_SERIALIZE_ERROR_READ = 8;
constexpr int32_t KS_SERIALIZE_ERROR_MEMORY = 9;
constexpr int32_t KS_SERIALIZE_ERROR_VERSION = 10;
constexpr int32_t KS_SERIALIZE_ERROR_ELEMENT_NAME = 11;

// Format numbers of the factories and of GetFormat.
constexpr int32_t KS_SERIALIZE_FORMAT_BINARY = 0;
constexpr int32_t KS_SERIALIZE_FORMAT_XML = 1;
constexpr int32_t KS_SERIALIZE_FORMAT_BINARY_BULK = 2;

// The value the completion hook receives.
constexpr int32_t KS_SERIALIZE_COMPLETED = 5;

class KSSerializable {
public:
  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const = 0;
  // Stores the class's current version and answers the pointer.
  virtual int32_t* GetVersion(int32_t* version) const = 0;
  virtual void Save(KSOArchive& archive, int32_t version) = 0;
  virtual void Load(KSIArchive& archive, int32_t version) = 0;
  virtual ~KSSerializable() = default;
};

class KSSerializer {
public:
  using CompletionHook = void (*)(const char* className, int32_t value);
  using ErrorHook = void (*)(int32_t code);
  static constexpr size_t kDiagnosticUnits = 512;

  KSSerializer(KSIO::KSReader* reader, KSIO::KSReader* swapSource, KSIO::KSWriter* writer,
               KSKR::KSAllocator* allocator);
  KSSerializer(const KSSerializer&) = delete;
  KSSerializer& operator=(const KSSerializer&) = delete;

  // Null when the back end or the archive cannot be made.
  virtual KSArchive* CreateArchive() = 0;
  virtual void DestroyArchive(KSArchive* archive);
  virtual ~KSSerializer() = default;
  virtual int32_t GetFormat() const = 0;

  // Loads the root object's members from the reader, or saves the root
  // object to the writer. Answers the error code (KS_SERIALIZE_OK).
  int32_t Serialize(KSSerializable* root);

  void SetCompletionHook(CompletionHook hook) { completionHook_ = hook; }
  void SetErrorHook(ErrorHook hook) { errorHook_ = hook; }
  int32_t GetErrorCode() const { return errorCode_; }
  // The text of the last failure, empty when there was none.
  const char16_t* GetLastDiagnostic() const { return diagnostic_; }

  KSIO::KSReader* GetReader() const { return reader_; }
  KSIO::KSReader* GetSwapSource() const { return swapSource_; }
  KSIO::KSWriter* GetWriter() const { return writer_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  // Records the failure and leaves for Serialize. The diagnostic is formatted
  // with the engine's wide printf.
  template <class... Args> [[noreturn]] void Fail(int32_t code, const char16_t* format, const Args&... args);
  [[noreturn]] void Fail(int32_t code);

private:
  int32_t Load(KSIArchive& archive, KSSerializable* root);
  int32_t Save(KSOArchive& archive, KSSerializable* root);

  KSIO::KSReader* reader_;
  KSIO::KSReader* swapSource_;
  KSIO::KSWriter* writer_;
  KSKR::KSAllocator* allocator_;
  CompletionHook completionHook_ = nullptr;
  ErrorHook errorHook_ = nullptr;
  int32_t errorCode_ = KS_SERIALIZE_OK;
  char16_t diagnostic_[kDiagnosticUnits] = {};
};

KSSerializer* KSCreateLoadSerializer(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator);
// No byte-swapped binary documents: they fail with KS_SERIALIZE_ERROR_READ.
KSSerializer* KSCreateLoadSerializerNative(int32_t format, KSIO::KSReader* reader, KSKR::KSAllocator* allocator);
KSSerializer* KSCreateSaveSerializer(int32_t format, KSIO::KSWriter* writer, KSKR::KSAllocator* allocator);
// Destroys a front end made by a factory and frees it to its owning heap.
void KSDestroySerializer(KSSerializer* serializer);

namespace detail {
// What Fail throws; only Serialize catches it.
struct SerializeAbort {};
void FormatDiagnostic(char16_t* buffer, size_t units, const char16_t* format, ...);
} // namespace detail

template <class... Args>
[[noreturn]] void KSSerializer::Fail(int32_t code, const char16_t* format, const Args&... args) {
  detail::FormatDiagnostic(diagnostic_, kDiagnosticUnits, format, args...);
  Fail(code);
}

} // namespace KSSZ

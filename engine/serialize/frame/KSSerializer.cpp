// This file implements Serialize: the document passes of loading and saving
// around the archive, the error exit and the hooks.
#include "engine/serialize/frame/KSSerializer.h"

#include <cstdarg>

#include "engine/kernel/allocator/KSNew.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "engine/runtime/text/KSFormat.h"
#include "engine/serialize/frame/KSArchive.h"
#include "engine/serialize/frame/KSArchiveElements.h"

namespace KSSZ {

namespace detail {

void FormatDiagnostic(char16_t* buffer, size_t units, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KSVSNWPrintf(buffer, units, format, arguments);
  va_end(arguments);
}

} // namespace detail

namespace {
// The smallest deferred record in a document: a type index and an id.
constexpr uint64_t kBytesPerDeferredRecord = 6;
} // namespace

KSSerializer::KSSerializer(KSIO::KSReader* reader, KSIO::KSReader* swapSource, KSIO::KSWriter* writer,
                           KSKR::KSAllocator* allocator)
    : reader_(reader), swapSource_(swapSource), writer_(writer), allocator_(allocator) {}

void KSSerializer::DestroyArchive(KSArchive* archive) { KSDeleteObject(archive); }

void KSSerializer::Fail(int32_t code) {
  errorCode_ = code;
  throw detail::SerializeAbort{};
}

int32_t KSSerializer::Serialize(KSSerializable* root) {
  KSArchive* archive = CreateArchive();
  if (!archive) return KS_SERIALIZE_ERROR_MEMORY;
  errorCode_ = KS_SERIALIZE_OK;
  diagnostic_[0] = 0;
  try {
    if (reader_)
      Load(static_cast<KSIArchive&>(*archive), root);
    else
      Save(static_cast<KSOArchive&>(*archive), root);
    if (completionHook_) completionHook_(root->GetRuntimeClass()->GetName(), KS_SERIALIZE_COMPLETED);
  } catch (const detail::SerializeAbort&) {
    if (errorHook_ && errorCode_ != KS_SERIALIZE_OK) errorHook_(errorCode_);
  } catch (...) {
    // A stop of the program in throw mode passes through; the archive goes.
    DestroyArchive(archive);
    throw;
  }
  DestroyArchive(archive);
  return errorCode_;
}

int32_t KSSerializer::Load(KSIArchive& archive, KSSerializable* root) {
  KSArchiveLoader* loader = archive.GetLoader();
  KSDocumentCounts counts;
  const bool begun = loader->BeginDocument(&counts);
  // A count no input of this length can fill is not reserved; the list then
  // grows as records arrive.
  if (counts.deferred <= loader->GetRemainingBound() / kBytesPerDeferredRecord &&
      !KSKR::KSAllocationTransaction::Run([&] { archive.GetDeferredPointers().reserve(counts.deferred); }))
    Fail(KS_SERIALIZE_ERROR_MEMORY);
  archive.ReserveObjects(counts.ids);
  if (!begun) Fail(KS_SERIALIZE_ERROR_BEGIN_DOCUMENT);

  LoadObject(archive, *root, root->GetRuntimeClass()->GetWideName());
  LoadDeferredPointers(archive);
  if (!loader->EndDocument()) Fail(KS_SERIALIZE_ERROR_END_DOCUMENT);
  archive.GetDeferredPointers().clear();
  return KS_SERIALIZE_OK;
}

int32_t KSSerializer::Save(KSOArchive& archive, KSSerializable* root) {
  KSArchiveSaver* saver = archive.GetSaver();
  const char16_t* name = root->GetRuntimeClass()->GetWideName();
  KSDocumentCounts counts;
  if (saver->SetMeasuring(true)) {
    SaveObject(archive, *root, name);
    SaveDeferredPointers(archive);
    saver->SetMeasuring(false);
    counts.ids = archive.GetPointerCount() + 1;
    archive.ClearPointers();
  }
  counts.deferred = archive.GetDeferredPointers().size();
  saver->BeginDocument(counts);
  archive.GetDeferredPointers().clear();
  SaveObject(archive, *root, name);
  SaveDeferredPointers(archive);
  saver->EndDocument();
  archive.GetDeferredPointers().clear();
  return KS_SERIALIZE_OK;
}

void KSDestroySerializer(KSSerializer* serializer) { KSDeleteObject(serializer); }

} // namespace KSSZ

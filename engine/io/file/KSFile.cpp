// Implements KSFile: what the engine holds to reach a file by engine path.
#include "engine/io/file/KSFile.h"

#include <atomic>
#include <new>

#include "engine/io/file/KSFileDevice.h"
#include "engine/io/file/KSFileEnumerator.h"
#include "engine/io/fs/KSFileSystem.h"
#include "engine/kernel/heap/KSHeapManager.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"

namespace KSIO {

namespace {

std::atomic<KSCacheFileOperatorFactory> g_cacheFactory{nullptr};

KSKR::KSAllocator* OrRuntimeHeap(KSKR::KSAllocator* allocator) {
  return allocator ? allocator : KSGetRuntimeHeapAllocator();
}

// Never destroyed, so a file that outlives static destruction can still
// answer.
const KSTX::KSWString& EmptyPath() {
  static const KSTX::KSWString* empty = new KSTX::KSWString(KSGetRuntimeHeapAllocator());
  return *empty;
}

size_t LastSeparatorBeforeEnd(const KSTX::KSWString& path) {
  size_t length = 0;
  return path.GetDirectory(&length) ? length - 1 : KSTX::KSWString::npos;
}

} // namespace

KSCacheFileOperatorFactory KSSetCacheFileOperatorFactory(KSCacheFileOperatorFactory factory) {
  return g_cacheFactory.exchange(factory, std::memory_order_acq_rel);
}

KSFile::KSFile(KSKR::KSAllocator* allocator) : allocator_(OrRuntimeHeap(allocator)) {}

KSFile::KSFile(const char16_t* path, KSKR::KSAllocator* allocator, bool raw, bool useCache)
    : allocator_(OrRuntimeHeap(allocator)) {
  Open(path, 0, raw, useCache);
}

KSFile::KSFile(const char16_t* path, uint64_t length, KSKR::KSAllocator* allocator, bool raw, bool useCache)
    : allocator_(OrRuntimeHeap(allocator)) {
  Open(path, length, raw, useCache);
}

KSFile::KSFile(const char* path, KSKR::KSAllocator* allocator, bool raw, bool useCache)
    : allocator_(OrRuntimeHeap(allocator)) {
  Open(path, 0, raw, useCache);
}

KSFile::KSFile(const char* path, uint64_t length, KSKR::KSAllocator* allocator, bool raw, bool useCache)
    : allocator_(OrRuntimeHeap(allocator)) {
  Open(path, length, raw, useCache);
}

KSFile::KSFile(const KSFile& other) : allocator_(other.allocator_) {
  const KSTX::KSWString path(other.GetPath(), KSGetSystemHeapAllocator());
  const bool raw = other.primary_ && other.primary_->IsRaw();
  const bool cached = other.primary_ && other.primary_->IsCached();
  Open(path.c_str(), path.size(), raw, cached);
}

KSFile& KSFile::operator=(const KSFile& other) {
  if (this == &other) return *this;
  Close();
  allocator_ = other.allocator_;
  const KSTX::KSWString path(other.GetPath(), KSGetSystemHeapAllocator());
  const bool raw = other.primary_ && other.primary_->IsRaw();
  const bool cached = other.primary_ && other.primary_->IsCached();
  Open(path.c_str(), path.size(), raw, cached);
  return *this;
}

KSFile::~KSFile() { Close(); }

bool KSFile::AnyOperatorOpen() const { return (primary_ && primary_->IsOpen()) || (override_ && override_->IsOpen()); }

void KSFile::DestroyOperators() {
  KSDestroyFileOperator(override_);
  KSDestroyFileOperator(primary_);
  override_ = nullptr;
  primary_ = nullptr;
}

bool KSFile::OpenTemporary() {
  if (AnyOperatorOpen()) return false;
  DestroyOperators();
  flags_ = 0;
  KSFileDevice* device = KSFileSystem::GetDefaultDevice();
  if (!device) return false;
  KSTX::KSWString path(KSGetSystemHeapAllocator());
  primary_ = device->CreateOperator(path, u"", this, allocator_, true);
  if (!primary_) return false;
  primary_->SetPath(path, false, false);
  return true;
}

bool KSFile::Open(const char16_t* path, uint64_t length, bool raw, bool useCache) {
  if (AnyOperatorOpen()) return false;
  KSTX::KSWString text(KSGetSystemHeapAllocator());
  if (path) {
    if (length == 0)
      text.assign(path);
    else
      text.assign(path, KSTX::detail::TextLength(path, static_cast<size_t>(length)));
  }
  return Resolve(text, raw, useCache);
}

bool KSFile::Open(const char* path, uint64_t length, bool raw, bool useCache) {
  if (AnyOperatorOpen()) return false;
  KSTX::KSWString text(KSGetSystemHeapAllocator());
  if (path) text.InsertConverted(0, path, length == 0 ? KSTX::KSWString::npos : length, CS_PLATFORM);
  return Resolve(text, raw, useCache);
}

bool KSFile::Resolve(const KSTX::KSWString& path, bool raw, bool useCache) {
  KSTX::KSWString primaryPath(path, KSGetSystemHeapAllocator());
  KSTX::KSWString overridePath(path, KSGetSystemHeapAllocator());
  DestroyOperators();
  flags_ = 0;

  if (useCache) {
    if (KSCacheFileOperatorFactory factory = g_cacheFactory.load(std::memory_order_acquire)) {
      if (KSFileOperator* cached = factory(primaryPath, path.c_str(), this, allocator_)) {
        cached->SetPath(primaryPath, raw, true);
        primary_ = cached;
        flags_ = (flags_ & ~kOverrideForced) | kPrimaryPreferred;
        return true;
      }
    }
  }

  KSFileOperator* primary = KSFileSystem::OpenPrimaryOperator(primaryPath, this, allocator_);
  KSFileOperator* override = KSFileSystem::OpenOverrideOperator(overridePath, this, allocator_);
  if (primary) {
    primary_ = primary;
    primary_->SetPath(primaryPath, raw, false);
  }
  if (override) {
    override_ = override;
    override_->SetPath(overridePath, raw, false);
    if (override_->Exists() && KSFileSystem::IsPatchSystemEnabled())
      flags_ &= ~(kPrimaryPreferred | kOverrideForced);
    else
      flags_ = (flags_ & ~kOverrideForced) | kPrimaryPreferred;
  }
  return true;
}

void KSFile::Close() {
  if (override_) override_->Close();
  KSDestroyFileOperator(override_);
  override_ = nullptr;
  if (primary_) primary_->Close();
  KSDestroyFileOperator(primary_);
  primary_ = nullptr;
}

KSFileOperator* KSFile::GetActiveOperator() const {
  if (override_ && ((flags_ & kPrimaryPreferred) == 0 || (flags_ & kOverrideForced) != 0)) return override_;
  return primary_;
}

bool KSFile::Exists() {
  KSFileOperator* active = GetActiveOperator();
  if (!active) return false;
  return active->IsOpen() || active->Exists();
}

bool KSFile::IsFile() { return Exists() && GetActiveOperator()->IsFile(); }

bool KSFile::IsDirectory() { return Exists() && GetActiveOperator()->IsDirectory(); }

uint64_t KSFile::GetSize() { return Exists() ? GetActiveOperator()->GetSize() : 0; }

bool KSFile::IsWritable(bool checkParent) {
  if (Exists()) return GetActiveOperator()->IsWritable();
  if (!checkParent) return true;
  KSFile parent(allocator_);
  return GetParentDirectory(parent).Exists();
}

KSDateTime KSFile::GetLastAccessTime() { return Exists() ? GetActiveOperator()->GetLastAccessTime() : KSDateTime(); }

KSDateTime KSFile::GetLastWriteTime() { return Exists() ? GetActiveOperator()->GetLastWriteTime() : KSDateTime(); }

bool KSFile::Delete() {
  if (!Exists()) return false;
  KSFileOperator* active = GetActiveOperator();
  return active->Close() && active->Delete();
}

bool KSFile::CreateDirectory() {
  KSFileOperator* active = GetActiveOperator();
  return active && active->CreateDirectory();
}

bool KSFile::Rename(const char16_t* newName) {
  KSFileOperator* active = GetActiveOperator();
  return active && !active->IsOpen() && active->Rename(newName);
}

bool KSFile::Rename(const char* newName) {
  KSFileOperator* active = GetActiveOperator();
  return active && !active->IsOpen() && active->Rename(newName);
}

bool KSFile::SetReadOnly(bool readOnly) {
  KSFileOperator* active = GetActiveOperator();
  return active && active->SetReadOnly(readOnly);
}

bool KSFile::IsInaccessible() {
  KSFileOperator* active = GetActiveOperator();
  return active && active->IsInaccessible();
}

KSFileEnumerator& KSFile::CreateEnumerator(KSFileEnumerator& out) {
  KSFileOperator* active = GetActiveOperator();
  if (!active) {
    out.Assign(nullptr, KSTX::KSWString(allocator_));
    return out;
  }
  return active->CreateEnumerator(out);
}

int32_t KSFile::GetMediaType() {
  KSFileOperator* active = GetActiveOperator();
  if (!active || !active->GetDevice()) return KS_MEDIA_OTHER;
  return active->GetDevice()->GetMediaType(active->GetPathText(), active == override_);
}

const KSTX::KSWString& KSFile::GetPath() const {
  KSFileOperator* active = GetActiveOperator();
  return active ? active->GetPath() : EmptyPath();
}

const char16_t* KSFile::GetFileName() const {
  KSFileOperator* active = GetActiveOperator();
  return active ? active->GetPath().GetFileName() : nullptr;
}

const char16_t* KSFile::GetExtension() const {
  KSFileOperator* active = GetActiveOperator();
  return active ? active->GetPath().GetExtension() : nullptr;
}

KSFile& KSFile::GetParentDirectory(KSFile& out, KSKR::KSAllocator* allocator) const {
  const KSTX::KSWString& path = GetPath();
  const size_t separator = LastSeparatorBeforeEnd(path);
  KSTX::KSWString parent(KSGetSystemHeapAllocator());
  if (separator == KSTX::KSWString::npos)
    parent = u".";
  else
    parent.assign(path.data(), separator + 1);
  out.Close();
  out.allocator_ = allocator ? allocator : allocator_;
  out.Open(parent.c_str(), parent.size(), false, false);
  return out;
}

int32_t KSFile::GetStatus() const {
  KSFileOperator* active = GetActiveOperator();
  return active ? active->GetStatus() : KS_IO_OK;
}

bool KSFile::Duplicate(KSFile* out) {
  KSFileOperator* active = GetActiveOperator();
  if (!active || !active->IsOpen() || !out || out == this) return false;
  out->Close();
  out->allocator_ = allocator_;
  out->primary_ = primary_ ? primary_->Clone() : nullptr;
  out->override_ = override_ ? override_->Clone() : nullptr;
  out->flags_ = flags_;
  return true;
}

bool KSFile::SetUseOverride(bool use) {
  flags_ = use ? (flags_ & ~kPrimaryPreferred) : (flags_ | kPrimaryPreferred);
  return true;
}

bool KSFile::IsOverrideActive() const { return override_ && (flags_ & kPrimaryPreferred) == 0; }

bool KSFile::IsUsingOverride() const {
  return override_ && ((flags_ & kPrimaryPreferred) == 0 || (flags_ & kOverrideForced) != 0);
}

void KSFile::SetForceOverride(bool force) { flags_ = force ? (flags_ | kOverrideForced) : (flags_ & ~kOverrideForced); }

bool KSFile::GetForceOverride() const { return (flags_ & kOverrideForced) != 0; }

} // namespace KSIO

#pragma once
// The object archives through which serializable objects read and write their
// members: KSIArchive over a format loader, KSOArchive over a format saver.
// An archive belongs to the Serialize call that made it; it owns its back end
// and the id tables, never the objects (see KSSerializer.h).
#include <cstdint>

#include "engine/runtime/container/KSContainers.h"
#include "engine/runtime/container/KSVector.h"
#include "engine/serialize/frame/KSArchiveLoader.h"
#include "engine/serialize/frame/KSSerializer.h"

namespace KSSZ {

// A pointer whose object is served reflectively ("_Serialize"); filled after
// the root object, in order, while the list may grow.
struct KSDeferredPointer {
  void** target;
  KSRF::KSRuntimeClass* runtimeClass;
  void* object;
  uint64_t version;
  uint64_t size;
  uint64_t alignment;
};

// The archive's own reference to an object loaded for shared pointers: every
// shared pointer of the document to that id copies it, so the object has one
// sharing block however many members hold it. Released with the archive.
struct KSSharedHold {
  explicit KSSharedHold(const KSRF::KSRuntimeClass* declaredClass) : declared(declaredClass) {}
  KSSharedHold(const KSSharedHold&) = delete;
  KSSharedHold& operator=(const KSSharedHold&) = delete;
  virtual ~KSSharedHold() = default;
  // The class the holding pointers declare: only pointers of that very
  // class can share the block.
  const KSRF::KSRuntimeClass* declared;
};

class KSArchive {
public:
  explicit KSArchive(KSSerializer* serializer);
  KSArchive(const KSArchive&) = delete;
  KSArchive& operator=(const KSArchive&) = delete;
  virtual ~KSArchive() = default;

  KSSerializer* GetSerializer() const { return serializer_; }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }
  KSUT::KSVector<KSDeferredPointer>& GetDeferredPointers() { return deferred_; }
  // Queues a pointer to be written or filled after the root object.
  void AddDeferredPointer(const KSDeferredPointer& record);
  [[noreturn]] void Fail(int32_t code) { serializer_->Fail(code); }

protected:
  KSSerializer* serializer_;
  KSKR::KSAllocator* allocator_;
  KSUT::KSVector<KSDeferredPointer> deferred_;
};

class KSOArchive : public KSArchive {
public:
  // Takes the saver; it is destroyed with the archive.
  KSOArchive(KSSerializer* serializer, KSArchiveSaver* saver);
  ~KSOArchive() override;

  KSArchiveSaver* GetSaver() const { return saver_; }
  // True for null; false when the object is known already; otherwise enters
  // it with the next id (from 1).
  bool RegisterPointer(const void* object);
  // The object's id; an unknown address is entered with id 0.
  uint64_t GetPointerId(const void* object);
  void ClearPointers() { pointers_.clear(); }
  uint64_t GetPointerCount() const { return pointers_.size(); }

private:
  KSArchiveSaver* saver_;
  KSUT::KSMap<const void*, uint64_t> pointers_;
};

class KSIArchive : public KSArchive {
public:
  KSIArchive(KSSerializer* serializer, KSArchiveLoader* loader);
  ~KSIArchive() override;

  KSArchiveLoader* GetLoader() const { return loader_; }
  void* FindObject(uint64_t id) const;
  // The runtime class the object of the id was made as, or null.
  KSRF::KSRuntimeClass* FindObjectClass(uint64_t id) const;
  // True for a null object; false when the id has an object already. An id at
  // or beyond the declared id count fails the document
  // (KS_SERIALIZE_ERROR_OBJECT).
  bool RegisterObject(uint64_t id, void* object, KSRF::KSRuntimeClass* runtimeClass = nullptr);
  // Ids from 0 to count - 1 are valid from now on. Their slots are an array
  // when the input could hold that many ids; otherwise (a count no input of
  // this length can fill, or an input that cannot tell) ids go through the
  // table as they come. Fails the document (KS_SERIALIZE_ERROR_OBJECT) when
  // the slots cannot be had.
  void ReserveObjects(uint64_t count);
  // Forgets every id (and lets go of the archive's shared references).
  void Reset();
  // The shared reference of an id, or null when its object (if any) was made
  // for a plain pointer.
  KSSharedHold* FindShared(uint64_t id) const;
  // Gives the archive the shared reference of an id whose object is
  // registered; the archive frees it.
  void AttachShared(uint64_t id, KSSharedHold* hold);
  // Replaces *buffer (freed to its owning heap) by a block of the element
  // "buffer": *size bytes from the loader's allocator.
  void LoadOwnedBuffer(void** buffer, uint64_t* size);

private:
  KSArchiveLoader* loader_;
  struct Entry {
    void* object;
    KSRF::KSRuntimeClass* runtimeClass;
    KSSharedHold* shared;
  };
  const Entry* FindEntry(uint64_t id) const;
  Entry* FindEntry(uint64_t id);
  void ReleaseShared();

  KSUT::KSMap<uint64_t, Entry> ids_;
  KSUT::KSVector<Entry> idArray_;
  uint64_t declaredIds_ = 0; // 0: ids are not bounded by the document
};

} // namespace KSSZ

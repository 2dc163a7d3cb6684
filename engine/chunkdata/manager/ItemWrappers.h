#pragma once
// The member items a typed chunk class declares in its constructor. Each
// wrapper is an item of its base class (same type code, same bytes written;
// CreateNew still makes a plain item) that can be attached to a chunk
// manager, plus what its kind needs: array clears that keep the count, text
// clears that keep the length, and chunk items that keep the owner's typed
// pointer current. Unattached, a wrapper behaves as its base class. The
// management record is owned; the manager is not. One thread at a time.
#include <cstdint>

#include "engine/chunkdata/BWLibBinHooks.h"
#include "engine/chunkdata/CChunkExt.h"
#include "engine/chunkdata/ItemTypes.h"
#include "engine/chunkdata/manager/CChunkManager.h"

namespace BWLibBin {

// What a chunk attaching its declared members needs to know of each.
class CManagedItem {
public:
  virtual void AttachToManager(CChunk* owner, CChunkManager* manager) = 0;

protected:
  ~CManagedItem() = default;
};

template <class I> class CManagerClient : public I, public CManagedItem {
public:
  CManagerClient() = default;
  ~CManagerClient() override {
    if (manager_) manager_->Unregister(this);
    Destroy(info_);
  }

  void OnAccess() override {
    if (manager_) manager_->EnsureLoaded(this, info_, 0);
  }
  bool Read(CStream& stream, CChunk* owner, bool swap) override {
    if (manager_ && &stream == manager_->GetSourceStream()) manager_->RecordOffset(this, info_);
    return I::Read(stream, owner, swap);
  }
  bool Write(CStream& stream, bool swap) override {
    if (manager_) manager_->EnsureLoaded(this, info_, 0);
    return I::Write(stream, swap);
  }
  void AttachToManager(CChunk* owner, CChunkManager* manager) override {
    if (manager_) manager_->Unregister(this);
    Destroy(info_);
    info_ = nullptr;
    manager_ = manager;
    if (!manager) return;
    info_ = New<CItemManagementInfo>();
    info_->Attach(owner);
    manager->Register(this, info_);
  }

  CChunkManager* GetManager() const { return manager_; }
  CItemManagementInfo* GetManagementInfo() const { return info_; }

  // The bracket around a hand-out or change of the payload; `extra` is what
  // the change adds. Nothing for an unmanaged item.
  void BeginAccess(int32_t extra) {
    if (manager_) manager_->EnsureLoaded(this, info_, extra);
  }
  void EndAccess() {
    if (manager_) manager_->MarkModified(this, info_);
  }

private:
  CChunkManager* manager_ = nullptr;
  CItemManagementInfo* info_ = nullptr;
};

// Scalars are never unloaded, so never managed.
template <class T, class I> class CGenericItemWrapper : public I {
public:
  ~CGenericItemWrapper() override = default;
};

template <class T, class I> class CArrayItemWrapper : public CManagerClient<I> {
public:
  ~CArrayItemWrapper() override = default;
  // Keeps the element count; the contents are undefined.
  void Clear() override { this->SetCount(this->GetCount()); }
};

template <class T, class I> class CGenericStringItemWrapper : public CManagerClient<I> {
public:
  ~CGenericStringItemWrapper() override = default;
  // Keeps the length; every character becomes zero.
  void Clear() override { this->SetCount(this->GetCount()); }
};

// Passes the manager on to every held chunk, last to first.
template <class I> void AttachHeldChunks(I& item, CChunkManager* manager) {
  for (int32_t i = item.GetCount() - 1; i >= 0; --i)
    if (auto* chunk = dynamic_cast<CChunkExt*>(item.GetAt(i))) chunk->SetManager(manager);
}

template <class I> class CAnyChunkItemWrapper : public CManagerClient<I> {
public:
  ~CAnyChunkItemWrapper() override = default;
  void AttachToManager(CChunk* owner, CChunkManager* manager) override {
    CManagerClient<I>::AttachToManager(owner, manager);
    AttachHeldChunks(*this, manager);
  }
};

template <class K, class I> class CChunkArrayItemWrapper : public CManagerClient<I> {
public:
  ~CChunkArrayItemWrapper() override = default;
  void AttachToManager(CChunk* owner, CChunkManager* manager) override {
    CManagerClient<I>::AttachToManager(owner, manager);
    AttachHeldChunks(*this, manager);
  }
};

template <class K>
class CL_ITEM_CHUNK_ARRAY_VARIABLE_WRAPPER : public CChunkArrayItemWrapper<K, CL_ITEM_CHUNK_ARRAY_VARIABLE> {
public:
  ~CL_ITEM_CHUNK_ARRAY_VARIABLE_WRAPPER() override = default;
};

// Holds one sub-chunk and mirrors it into the owner's typed pointer, which
// the owner names once in its constructor.
template <class K, class I> class CChunkItemWrapper : public CManagerClient<I> {
public:
  ~CChunkItemWrapper() override = default;
  void SetTarget(K** target) { target_ = target; }
  // A chunk of another class than K is held but never handed out as a K.
  void SetChunk(CChunk* chunk) override {
    I::SetChunk(chunk);
    if (target_) *target_ = dynamic_cast<K*>(chunk);
  }
  void Release(bool unloading) override {
    I::Release(unloading);
    if (target_ && !this->GetChunk()) *target_ = nullptr;
  }
  void Copy(const CItem& other) override {
    I::Copy(other);
    if (target_) *target_ = dynamic_cast<K*>(this->GetChunk());
  }
  void AttachToManager(CChunk* owner, CChunkManager* manager) override {
    CManagerClient<I>::AttachToManager(owner, manager);
    if (auto* chunk = dynamic_cast<CChunkExt*>(this->GetChunk())) chunk->SetManager(manager);
  }

private:
  K** target_ = nullptr;
};

template <class K> class CL_ITEM_CHUNK_WRAPPER : public CChunkItemWrapper<K, CL_ITEM_CHUNK> {
public:
  ~CL_ITEM_CHUNK_WRAPPER() override = default;
};

} // namespace BWLibBin

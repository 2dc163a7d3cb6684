#pragma once
// The registry of one local user: 38 system keys answered by getters (the
// user's name, language and region, slot index and sign-in state, fixed
// defaults) and typed byte values kept in memory, which can be written to and
// read back from a byte stream. Stored values are guarded by the registry's
// lock; so are the sign-in state and every read of the value table.
#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "engine/kernel/thread/KSPlainSync.h"
#include "engine/kernel/allocator/KSStdAllocator.h"
#include "engine/runtime/user/KSRegistry.h"

namespace KSUP {

class KSRegistryImpl;
using KSRegistryGetter = bool (*)(KSRegistryImpl* registry, const KSTX::KSString& key, int32_t kind, void* buffer,
                                  uint64_t* size);
using KSRegistrySetter = bool (*)(KSRegistryImpl* registry, const KSTX::KSString& key, int32_t kind, const void* source,
                                  uint64_t size);

class KSRegistryImpl final : public KSRegistry {
public:
  // Longest key and value a stream may carry.
  static constexpr uint64_t kMaxKeySize = 4096;
  static constexpr uint64_t kMaxValueSize = 16u << 20;

  // Takes a user slot; the user in slot 0 starts signed in.
  KSRegistryImpl(KSKR::KSAllocator* allocator, KSUserId user);
  ~KSRegistryImpl() override;
  KSRegistryImpl(const KSRegistryImpl&) = delete;
  KSRegistryImpl& operator=(const KSRegistryImpl&) = delete;

  bool GetValue(const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size) override;
  bool SetValue(const KSTX::KSString& key, int32_t kind, const void* source, uint64_t size) override;
  bool HasKey(const KSTX::KSString& key) override;
  bool Deserialize(KSIO::KSInputStream& stream) override;
  bool Serialize(KSIO::KSOutputStream& stream) override;

  void OnSigninStatusChanged(KSUserId user, int32_t status) override;
  void OnUserNotification(KSUserId) override {}
  void OnGlobalNotification(int32_t, int32_t) override {}

  bool GetStoredValue(const KSTX::KSString& key, int32_t kind, void* buffer, uint64_t* size);
  bool SetStoredValue(const KSTX::KSString& key, int32_t kind, const void* source, uint64_t size);
  void ClearStoredValues();

  KSUserId GetUser() const { return user_; }
  int32_t GetSlotIndex() const { return slotIndex_; }
  int32_t GetSigninValue() const { return signedIn_.load(std::memory_order_acquire); }
  KSKR::KSAllocator* GetAllocator() const { return allocator_; }

  static bool RefuseSet(KSRegistryImpl* registry, const KSTX::KSString& key, int32_t kind, const void* source,
                        uint64_t size);

private:
  struct Value {
    int32_t kind;
    uint8_t* data;
    uint64_t length;
  };
  struct KeyHash {
    size_t operator()(const KSTX::KSString& key) const;
  };
  using Key = KSTX::KSString;
  using ValueTable =
      std::unordered_map<Key, Value, KeyHash, std::equal_to<Key>, KSKR::KSStdAllocator<std::pair<const Key, Value>>>;

  void ClearLocked();
  uint8_t* AllocateBuffer(uint64_t size);
  void FreeBuffer(uint8_t* data);

  KSKR::KSAllocator* allocator_;
  ValueTable values_;
  KSUserId user_;
  int32_t slotIndex_ = -1;
  std::atomic<int32_t> signedIn_{0};
  KSUT::KSLifecycleAdapter<KSKR::KSPlainLightMutex> lock_;
};

} // namespace KSUP

#pragma once
// The engine's files: engine paths ("mount:/path") are rewritten by alias and
// patch rules and resolved to a named mount or, in list order, to an unnamed
// device, whose operators the file objects (KSFile) and file streams use.
// The disk device serves the host's own files. Builds on the engine core's
// heaps, strings, containers and streams, and on platform/os for the host.
#include <cstdint>

#include "engine/io/file/KSFileDevice.h"
#include "engine/runtime/text/KSBasicString.h"
#include "engine/runtime/container/KSVector.h"

namespace KSIO {

class KSFile;
class KSFileDeviceImageSPI;
class KSFileOperator;
struct KSBinderDeviceOptions;

// A rewrite rule: the mount name and what replaces the name and the ":/"
// after it. A stored target is empty or ends with "/" or "\".
struct KSFileSystemRule {
  KSTX::KSWString name;
  KSTX::KSWString target;
};

// The single file system, created on first use (and again after a shutdown).
// Every operation is a static entry point. One re-entrant lock guards rules,
// mounts and lists, also while a device creates an operator.
class KSFileSystem {
public:
  KSFileSystem() = delete;

  // Rewrites of one expansion beyond this fail the path: rules that lead to
  // one another never loop for ever.
  static constexpr int32_t kMaxRuleSteps = 64;

  // Creates the file system and makes it the one the runtime's start-up
  // sets its rules on.
  static void Initialize();
  // Destroys the file system: owned mounts are released, the default disk
  // device destroyed. The runtime calls it at shutdown; a later use makes a
  // new one.
  static void Shutdown();

  // The operator for the path after the alias rules; null when the rules
  // fail or no device serves it. The path ends as the device left it.
  static KSFileOperator* OpenPrimaryOperator(KSTX::KSWString& path, KSFile* owner, KSKR::KSAllocator* allocator);
  // The operator for the path after the patch and the alias rules; null when
  // the patch system is off or no patch rule applied.
  static KSFileOperator* OpenOverrideOperator(KSTX::KSWString& path, KSFile* owner, KSKR::KSAllocator* allocator);

  // True when a rule applied. A path whose rules fail (a loop, a rest that
  // climbs above its mount with "..") is left as it was and gives false.
  static bool ExpandPath(KSTX::KSWString& path, bool usePatch);
  // The alias expansion as bits: 1 an alias rule applied, 2 a patch rule
  // (only with flag 1); 0 when nothing applied or the rules fail.
  static uint32_t ApplyAliasRules(KSTX::KSWString& path, int32_t flag);
  static bool HasPatch(const char16_t* path);
  static int32_t GetMediaType(const char16_t* path, bool usePatch);
  static KSFileDevice* FindMountedDevice(const KSTX::KSWString& path);

  // Mounts the device under the name; owned devices are counted and gain a
  // reference. A name mounted again takes the new device: the old one leaves
  // the device list (unless it is mounted under another name too) and loses
  // the reference the mount held. False for a null name or device.
  static bool Mount(const char16_t* name, KSFileDevice* device, bool owned);
  // The first image provider that makes a device of the file mounts it.
  static bool MountImage(const char16_t* name, const char16_t* imagePath, bool owned,
                         const KSBinderDeviceOptions* options);
  // Null for an owned mount (its reference is released) or an unknown name;
  // otherwise the device, which the caller disposes of.
  static KSFileDevice* Unmount(const char16_t* name);

  // False, with nothing changed, for a rule that would make a chain loop or
  // for a null name. A target "<name>:/" removes the rule.
  static bool SetAliasRule(const char16_t* name, const char16_t* target);
  static bool AddAlias(const char16_t* name, const char16_t* target) { return SetAliasRule(name, target); }
  // Found by name without regard to case when set; applied only to paths
  // whose mount matches exactly.
  static bool SetPatchRule(const char16_t* name, const char16_t* target);
  static void GetAliasRules(KSUT::KSVector<KSFileSystemRule>& rules);
  static void GetPatchRules(KSUT::KSVector<KSFileSystemRule>& rules);
  static bool FindAliasRule(const char16_t* name, KSFileSystemRule* rule);
  static bool FindPatchRule(const char16_t* name, KSFileSystemRule* rule);
  // Replaces only the path's mount name by the mount name of its alias
  // rule's target; false when no rule matches or the rule is "title".
  static bool RewriteMountName(KSTX::KSWString& path);

  static void SetPatchSystemEnabled(bool enabled);
  static bool IsPatchSystemEnabled();

  static KSFileDevice* GetDefaultDevice();
  // Does not touch the device list.
  static void SetDefaultDevice(KSFileDevice* device);
  static int32_t GetDeviceCount();
  static KSFileDevice* GetDevice(int32_t index);
  // Index 0 or more inserts before that position (at the end when past
  // it); -1 appends; other negative values do nothing.
  static void InsertDevice(KSFileDevice* device, int32_t index);
  static bool RemoveDevice(KSFileDevice* device);
  static bool IsDeviceRegistered(KSFileDevice* device);
  static int32_t GetDeviceIndex(KSFileDevice* device);
  static int32_t GetMountedDeviceIndex(const char16_t* name);
  // The device takes position index, the device there takes its old place.
  static bool SetDeviceOrder(KSFileDevice* device, int32_t index);
  static bool IsMounted(KSFileDevice* device);

  // Providers are not owned; -1 appends.
  static void AddImageProvider(KSFileDeviceImageSPI* provider, int32_t index);
  static int32_t GetImageProviderCount();
  static KSFileDeviceImageSPI* GetImageProvider(int32_t index);
  static void ClearImageProviders();

  // "content_info", "debug", "install", "temp" and "title".
  static bool IsReservedMountName(const char16_t* name);
};

} // namespace KSIO

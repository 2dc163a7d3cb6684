#pragma once
// The resource manager root: one object that, at start-up, makes every
// per-type resource manager in a fixed order, takes them down at shutdown in
// an order of its own, and runs the per-frame update of the two managers
// that have one. The managers belong to their own modules (files, textures,
// shaders, parameters, ...), several of which stand above this one, so each
// owner fills its named slot with its create, destroy and exists functions
// (and an update where it has one); a slot nobody filled creates and
// destroys nothing. Builds on the name tables (ResCap.h) and the debug menu.
//
// Errors: a manager whose create leaves no manager (its heap had no room)
// makes ResMan::Create throw ResStartupError naming it; that error, or an
// exception from a constructor, goes on to the caller with every manager
// made so far still in place for ResMan::Destroy. Misuse (a second Create,
// two owners for one slot) panics. Main thread only.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace NS_PYRN {

class DbgMenuNode;
class DbgMenuStaticLabelNode;

class ResStartupError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Every per-type manager the root makes, in creation order.
enum class ResManSlot : int32_t {
  FileMan,
  TexMan,
  TpfMan,
  CcmMan,
  VpoMan,
  FpoMan,
  CpoMan,
  ShaderMan,
  MtdMan,
  FlverMan,
  AnibndMan,
  ParamdefMan,
  ParamMan,
  SoloParamMan,
  PyrnEventResManImp,
  CameraMan,
  FontMan,
  MsgMan,
  HkxMan,
  MsbMan,
  MspMan,
  DrawParamManImp,
  LuaMan,
  BfxMan,
  EnemyBankMan,
  AIBankMan,
  ThrowBankMan,
  EsdMan,
  NvmMan,
  McpMan,
  McgMan,
  HkxPwvMan,
  GameBankMan,
  ObjbndMan,
  PartsbndMan,
  RemobndMan,
  RumblebndMan,
  EneDatManImp,
  Count,
};
inline constexpr int32_t kResManSlotCount = static_cast<int32_t>(ResManSlot::Count);

struct ResManSlotFunctions {
  // Makes the manager and stores it in its global; leaves the global null
  // when its heap has no room. Never null.
  void (*create)();
  // Destroys the manager and clears its global. Never null.
  void (*destroy)();
  // Whether the global is set. Never null.
  bool (*exists)();
  // The per-frame update; only the file manager and the enemy-data manager
  // have one that the root runs. May be null.
  void (*update)();
};

// An owner fills its slot, normally from a static initialiser of its own
// module (ResManSlotRegistrar). Filling a slot again with the same functions
// does nothing; with other functions it panics (two owners).
void RegisterResManSlot(ResManSlot slot, const ResManSlotFunctions& functions);
// Empties the slot (tests and tools).
void ClearResManSlot(ResManSlot slot);
// The slot's functions, null while it is empty.
const ResManSlotFunctions* GetResManSlot(ResManSlot slot);
const char* GetResManSlotName(ResManSlot slot);
int32_t CountWiredResManSlots();
// "resource managers: k of n wired".
std::string FormatResManWiredReport();

struct ResManSlotRegistrar {
  ResManSlotRegistrar(ResManSlot slot, const ResManSlotFunctions& functions) { RegisterResManSlot(slot, functions); }
};

class ResMan {
public:
  // The "RESOURCE" node goes under debugRoot when there is one.
  explicit ResMan(DbgMenuNode* debugRoot);
  // Detaches the "RESOURCE" node (and with it every page under it).
  virtual ~ResMan();
  ResMan(const ResMan&) = delete;
  ResMan& operator=(const ResMan&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;

  // The root on the MAIN heap (alignment 8), then every filled slot in
  // creation order; the three slots that other code may fill first
  // (PyrnEventResManImp, DrawParamManImp, EneDatManImp) only when their
  // manager does not exist yet. The debug root is the debug menu's.
  static void Create();
  // As Create, with the debug root given (a debug set-up or a test).
  static void CreateUnder(DbgMenuNode* debugRoot);
  // Every existing manager in destruction order, then the root; every
  // global is null afterwards. Nothing without a root.
  static void Destroy();
  // The file manager's update, then the enemy-data manager's; each skipped
  // while it does not exist.
  static void Update();
  static void UpdateFrame() { Update(); }
  // Null when no debug root existed; callers then build no page.
  static DbgMenuStaticLabelNode* GetDebugMenuRoot();

  // The slots in the order Destroy takes them down (not the reverse of the
  // creation order).
  static const ResManSlot kDestroyOrder[kResManSlotCount];

private:
  DbgMenuStaticLabelNode* debugNode_ = nullptr;
};

extern ResMan* g_ResMan;

inline void CreateResMan() { ResMan::Create(); }
inline void DestroyResMan() { ResMan::Destroy(); }

} // namespace NS_PYRN

#pragma once
// The shader loading step: run once at boot, on task line 1, it requests
// the seven shader bundles, waits until all have loaded, then over several
// updates fills the shader manager's tables (program slots by name, shader
// constants and contexts, vertex declarations, shader sets, set names) from
// the built-in tables, and finally releases the bundles and empties the
// vertex and fragment program slots. What stays are the entities the
// manager built; compute program slots stay filled, their entities use
// them. Builds on the task framework (Step), the file manager and bundle
// capsules (game/res), the shader manager and its tables.
//
// Updates: state 0 in the first; state 1 once per update while a bundle is
// loading, then state 2 in the same update; states 3 to 5 in the next; 6 to
// 11 one update each; 12 and 13 together in the last.
//
// Failures never hold boot: a bundle that does not load leaves its programs'
// slots empty (the sets naming them get empty permutations, logged by the
// manager) and the step still finishes. Without a shader manager the table
// states do nothing; without a graphics system to record into, the
// declaration and set states do nothing. Destroying the step unlinks its waiter and leaves the
// bundles it holds registered; only state 13 releases them.
//
// Main thread only: it runs inside the task scheduler's update.
#include <cstdint>

#include "game/res/FileCap.h"
#include "game/task/Step.h"

namespace KSHG {
class HGSystem;
} // namespace KSHG

namespace NS_PYRN {

class ShaderMan;
class ShaderbndFileCap;

// Makes one entity and records its creation; returns the handle (0: none).
using ShaderEntityCreator = uint32_t (*)(KSHG::HGSystem* system);

// A constant or context slot of the built-in tables: the slot, whether the
// manager sends it the per-frame update, and the creator of its entity
// (null while the entity's class is not part of this build).
struct ShaderEntitySlot {
  int32_t slot;
  bool perFrame;
  ShaderEntityCreator create;
};

// In creation order.
extern const ShaderEntitySlot kShaderConstantCreationOrder[24];
extern const ShaderEntitySlot kShaderContextCreationOrder[8];

// Creates the entities of the table in order and stores each in the
// manager (the Frame form for per-frame slots). Entries without a creator
// create nothing. Returns the number created.
int32_t CreateShaderConstantEntities(ShaderMan& man);
// Likewise for the shader contexts; slot 6 (the effect library's context)
// has no creator yet and stays empty.
int32_t CreateShaderContextEntities(ShaderMan& man);

class ShaderStep : public Step<ShaderStep> {
public:
  static constexpr int32_t kBundleCount = 7;
  // Field order of the bundle capsules.
  enum Bundle : int32_t {
    kDbgFont = 0,
    kFilter = 1,
    kFlverPBL_vpo = 2,
    kFlverPBL_fpo = 3,
    kMenu = 4,
    kSfxPBL = 5,
    kDeferred = 6,
  };
  struct BundleRequest {
    const char16_t* path;
    Bundle field;
  };
  // The bundles in request order.
  static const BundleRequest kBundleRequests[kBundleCount];

  static const StateFunc kStateTable[15];

  ShaderStep() = default;
  // Unlinks the waiter; the bundles stay registered.
  ~ShaderStep() override;

  FileCapWaiter waiter;
  ShaderbndFileCap* bundles[kBundleCount] = {};

  void RequestBundles(float frameTime, TaskItem* item);
  void WaitBundles(float frameTime, TaskItem* item);
  void RegisterPrograms(float frameTime, TaskItem* item);
  void CreateShaderConstants(float frameTime, TaskItem* item);
  void CreateShaderContexts(float frameTime, TaskItem* item);
  void CreateVertexDeclarations(float frameTime, TaskItem* item);
  void CreateBasicShaderSets(float frameTime, TaskItem* item);
  void CreateMaterialShaderSets(float frameTime, TaskItem* item);
  void CreateGhostShaderSets(float frameTime, TaskItem* item);
  void CreateFaceEyeShaderSets(float frameTime, TaskItem* item);
  void CreateShadowDepthAndVelocityShaderSets(float frameTime, TaskItem* item);
  void CreateDebugShaderSets(float frameTime, TaskItem* item);
  void RegisterShaderSetNames(float frameTime, TaskItem* item);
  void Finish(float frameTime, TaskItem* item);

private:
  // Moves to the next state, in this update too when sameUpdate is set.
  void Advance(bool sameUpdate);
};

} // namespace NS_PYRN

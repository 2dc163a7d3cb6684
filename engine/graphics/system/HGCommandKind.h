#pragma once
// Graphics command kinds: the 16-bit numbers that route a recorded command to
// the replay itself (end, create) or to one of an entity's handler groups.
#include <cstdint>

namespace KSHG {

enum HGCommandKind : uint16_t {
  kHGCommandEnd = 0,
  kHGCommandCreate = 1,
  kHGCommandCopyU8 = 2,
  kHGCommandCopyU16 = 3,
  kHGCommandCopyU32 = 4,
  kHGCommandCopyU32x2 = 5,
  kHGCommandCopyU32x4 = 6,
  kHGCommandCopyBlock = 7,
  kHGCommandSetU8 = 8,
  kHGCommandSetU16 = 9,
  kHGCommandSetU32 = 10,
  kHGCommandSetU32x2 = 11,
  kHGCommandSetU32x4 = 12,
  kHGCommandSetBlock = 13,
  kHGCommandNop14 = 14,
  kHGCommandAddRef = 15,
  kHGCommandRelease = 16,
  kHGCommandSkip2 = 17,
  kHGCommandNop18 = 18,
  // Draw-plan entities: execute now, clear, switch off or on (every
  // container), append one record.
  kHGCommandDrawPlanExecuteImmediate = 19,
  kHGCommandDrawPlanClearNodes = 20,
  kHGCommandDrawPlanSetDisabled = 21,
  kHGCommandDrawPlanAppend = 22,
  // The parameter command of each draw-plan command entity; 37 is unused.
  kHGCommandDrawPlan_AddDrawPlan = 23,
  kHGCommandDrawPlan_BeginTargetSurface = 24,
  kHGCommandDrawPlan_EndTargetSurface = 25,
  kHGCommandDrawPlan_AddTargetSurface = 26,
  kHGCommandDrawPlan_BeginPredicatedTilingTargetSurface = 27,
  kHGCommandDrawPlan_EndPredicatedTilingTargetSurface = 28,
  kHGCommandDrawPlan_BeginTargetCamera = 29,
  kHGCommandDrawPlan_EndTargetCamera = 30,
  kHGCommandDrawPlan_BeginTargetScene = 31,
  kHGCommandDrawPlan_EndTargetScene = 32,
  kHGCommandDrawPlan_AddTargetScene = 33,
  kHGCommandDrawPlan_AddCreateRenderTarget = 34,
  kHGCommandDrawPlan_AddDestroyRenderTarget = 35,
  kHGCommandDrawPlan_AddFlushRenderTarget = 36,
  kHGCommandDrawPlan_AddClearRenderTarget = 38,
  kHGCommandDrawPlan_AddScreenShot = 39,
  kHGCommandDrawPlan_AddCullingCamera = 40,
  kHGCommandDrawPlan_AddLight = 41,
  kHGCommandDrawPlan_AddDrawContextFactory = 42,
  kHGCommandDrawPlan_AddCollectorFactory = 43,
  kHGCommandDrawPlan_AddDrawStageMask = 44,
  kHGCommandDrawPlan_AddDrawGroupMask = 45,
  kHGCommandDrawPlan_AddViewport = 46,
  kHGCommandDrawPlan_AddViewportRect = 47,
  kHGCommandDrawPlan_AddViewportZ = 48,
  kHGCommandDrawPlan_AddSurfaceViewportRect = 49,
  kHGCommandDrawPlan_AddTextureViewportRect = 50,
  kHGCommandDrawPlan_AddScissorBox = 51,
  kHGCommandDrawPlan_AddSurfaceScissorBox = 52,
  kHGCommandDrawPlan_AddTextureScissorBox = 53,
  kHGCommandDrawPlan_AddSwapTexture = 54,
  // Scene members: a hook nothing records, add and remove.
  kHGCommandSceneHook = 55,
  kHGCommandSceneAddEntity = 56,
  kHGCommandSceneRemoveEntity = 57,
  // Camera kinds.
  kHGCommandCameraSnapshot = 58,
  kHGCommandCameraPerspective = 59,
  kHGCommandCameraOrthographic = 60,
  kHGCommandCameraLookAt = 61,
  kHGCommandCameraSetWorld = 62,
  kHGCommandCameraSetView = 63,
  kHGCommandCameraCubeFace = 64,
  kHGCommandCameraSetPosition = 65,
  // The fragment shader entity's two kinds: accepted, their words unused.
  kHGCommandFragmentShader66 = 66,
  kHGCommandFragmentShader67 = 67,
  // The font entity's texture for one page.
  kHGCommandSetPageTexture = 68,
  // Shape draw entities: the world matrix, then both colours.
  kHGCommandShapeSetWorldMatrix = 69,
  kHGCommandShapeSetColours = 70,
  // The screen-shot entity's texture handle.
  kHGCommandSetScreenShotTexture = 71,
  // The debug system entity's own basic kinds.
  kHGCommandSetDebugValue = 72,
  kHGCommandDebugReserved73 = 73,
  // The precompiled draw-plan entity compiles the plan it is given.
  kHGCommandCompileDrawPlan = 74,
};

// The same-entity flag of a header word; it never reaches an entity.
constexpr uint32_t kHGSameEntityBit = 0x10000;
constexpr uint32_t kHGCommandKindMask = 0xFFFF;
constexpr uint32_t kHGPayloadWordShift = 17;
constexpr uint32_t kHGMaxPayloadWords = 0x7FFF;

constexpr uint32_t kHGCommandGroupMask = 0x6000;
constexpr uint32_t kHGCommandGroupBasic = 0x0000;
constexpr uint32_t kHGCommandGroup1 = 0x2000;
constexpr uint32_t kHGCommandGroup2 = 0x4000;

constexpr bool IsCustomCommandKind(uint32_t kind) { return (kind & 0x8000) != 0; }
constexpr bool IsEntityCommandKind(uint32_t kind) { return (kind & 0x8000) == 0; }
constexpr bool IsBasicCommandKind(uint32_t kind) { return (kind & kHGCommandGroupMask) == kHGCommandGroupBasic; }
constexpr bool IsGroup1CommandKind(uint32_t kind) { return (kind & kHGCommandGroupMask) == kHGCommandGroup1; }
constexpr bool IsGroup2CommandKind(uint32_t kind) { return (kind & kHGCommandGroupMask) == kHGCommandGroup2; }

} // namespace KSHG

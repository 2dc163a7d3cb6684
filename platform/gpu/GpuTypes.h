#pragma once
// Value types of the graphics-device stand-in: result codes, formats, usages,
// bind flags and the creation descriptors of every object kind. The device
// classes that take them are in Gpu.h; the configuration record in
// GpuConfig.h.
#include <cstdint>

namespace platform::gpu {

enum class Result : int32_t {
  Ok = 0,
  NotReady = 1, // a query whose data is not there yet
  Failed = -1,  // the call was refused for a reason of the device (also injected failures)
  InvalidArgument = -2,
  NotFound = -3,
  MoreData = -4, // the caller's array is shorter than the list
  Unavailable = -5,
};

constexpr bool Succeeded(Result r) { return static_cast<int32_t>(r) >= 0; }

enum class FeatureLevel : uint32_t {
  Level10_0 = 0xA000,
  Level10_1 = 0xA100,
  Level11_0 = 0xB000,
  Level11_1 = 0xB100,
};

enum class DriverType : uint8_t { Hardware, Software };

// Pixel and element formats. Typeless formats are the families that views
// reinterpret.
enum class Format : uint8_t {
  Unknown,
  R32G32B32A32Float,
  R32G32B32A32Uint,
  R32G32B32Float,
  R16G16B16A16Float,
  R16G16B16A16Unorm,
  R16G16B16A16Snorm,
  R16G16B16A16Sint,
  R32G32Float,
  R32G32Uint,
  R32G8X24Typeless,
  R10G10B10A2Unorm,
  R10G10B10A2Uint,
  R11G11B10Float,
  R8G8B8A8Unorm,
  R8G8B8A8Uint,
  R16G16Float,
  R16G16Unorm,
  R16G16Snorm,
  R16G16Sint,
  R32Typeless,
  D32Float,
  R32Float,
  R32Uint,
  R24G8Typeless,
  D24UnormS8Uint,
  R24UnormX8Typeless,
  R16Typeless,
  R16Float,
  D16Unorm,
  R16Unorm,
  R16Uint,
  R8Unorm,
  A8Unorm,
  B5G6R5Unorm,
  B5G5R5A1Unorm,
  B4G4R4A4Unorm,
  B8G8R8A8Unorm,
  B8G8R8X8Unorm,
  G8R8G8B8Unorm,
  BC1Unorm,
  BC2Unorm,
  BC3Unorm,
  BC5Unorm,
  BC6HUf16,
  BC7Unorm,
  P8,
  A8P8,
  Count,
};

enum class Usage : uint8_t { Default, Immutable, Dynamic, Staging };

enum BindFlag : uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
  kBindUnorderedAccess = 0x80,
};

enum CpuAccessFlag : uint32_t {
  kCpuAccessWrite = 0x1,
  kCpuAccessRead = 0x2,
};

enum MiscFlag : uint32_t {
  kMiscTextureCube = 0x4,
  kMiscBufferAllowRawViews = 0x20,
  kMiscBufferStructured = 0x40,
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
  uint32_t structureByteStride = 0;
};

// Initial contents of one subresource; pitches are ignored for buffers.
struct SubresourceData {
  const void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

struct Texture1DDesc {
  uint32_t width = 0;
  uint32_t mipLevels = 1; // 0 = the whole chain
  uint32_t arraySize = 1;
  Format format = Format::Unknown;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
};

struct Texture2DDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipLevels = 1; // 0 = the whole chain
  uint32_t arraySize = 1;
  Format format = Format::Unknown;
  uint32_t sampleCount = 1;
  uint32_t sampleQuality = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
};

struct Texture3DDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint32_t mipLevels = 1; // 0 = the whole chain
  Format format = Format::Unknown;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
};

enum class ResourceDimension : uint8_t { Buffer, Texture1D, Texture2D, Texture3D };

enum class ViewDimension : uint8_t {
  Buffer,
  BufferEx, // shader-resource views only: raw buffers
  Texture1D,
  Texture1DArray,
  Texture2D,
  Texture2DArray,
  TextureCube,
  TextureCubeArray,
  Texture3D,
};

constexpr uint32_t kBufferExRaw = 0x1;
constexpr uint32_t kUavBufferRaw = 0x1;
constexpr uint32_t kDsvReadOnlyDepth = 0x1;
constexpr uint32_t kDsvReadOnlyStencil = 0x2;

// One record for every view kind; which fields count depends on the
// dimension: buffers read firstElement/elementCount (and flags), textures the
// mip and array ranges. mipLevels of a shader-resource view: 0xFFFFFFFF = all
// from mostDetailedMip; an arraySize of 0 is taken as 1.
struct ViewDesc {
  Format format = Format::Unknown;
  ViewDimension dimension = ViewDimension::Texture2D;
  uint32_t firstElement = 0;
  uint32_t elementCount = 0;
  uint32_t flags = 0;
  uint32_t mostDetailedMip = 0; // shader-resource views
  uint32_t mipLevels = 0xFFFFFFFF;
  uint32_t mipSlice = 0; // render-target, depth-stencil and unordered-access views
  uint32_t firstArraySlice = 0;
  uint32_t arraySize = 1; // for cube arrays: the number of cubes
};

enum class Filter : uint8_t {
  MinMagMipPoint,
  MinMagLinearMipPoint,
  MinMagMipLinear,
  Anisotropic,
  ComparisonMinMagLinearMipPoint,
  Count,
};
enum class AddressMode : uint8_t { Wrap, Mirror, Clamp, Border, MirrorOnce, Count };
enum class ComparisonFunc : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always, Count };

struct SamplerDesc {
  Filter filter = Filter::MinMagMipPoint;
  AddressMode addressU = AddressMode::Wrap;
  AddressMode addressV = AddressMode::Wrap;
  AddressMode addressW = AddressMode::Wrap;
  float mipLodBias = 0;
  uint32_t maxAnisotropy = 1; // 1 to 16
  ComparisonFunc comparison = ComparisonFunc::Always;
  float borderColor[4] = {};
  float minLod = 0;
  float maxLod = 3.402823466e+38f;
};

enum class Blend : uint8_t {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestAlpha,
  InvDestAlpha,
  DestColor,
  InvDestColor,
  SrcAlphaSat,
  BlendFactor,
  InvBlendFactor,
  Count,
};
enum class BlendOp : uint8_t { Add, Subtract, RevSubtract, Min, Max, Count };

struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::One;
  Blend destBlend = Blend::Zero;
  BlendOp blendOp = BlendOp::Add;
  Blend srcBlendAlpha = Blend::One;
  Blend destBlendAlpha = Blend::Zero;
  BlendOp blendOpAlpha = BlendOp::Add;
  uint8_t writeMask = 0xF;
};

struct BlendDesc {
  bool alphaToCoverage = false;
  bool independentBlend = false;
  RenderTargetBlendDesc renderTargets[8];
};

enum class StencilOp : uint8_t { Keep, Zero, Replace, Invert, IncrSat, DecrSat, Incr, Decr, Count };

struct StencilFaceDesc {
  StencilOp failOp = StencilOp::Keep;
  StencilOp depthFailOp = StencilOp::Keep;
  StencilOp passOp = StencilOp::Keep;
  ComparisonFunc func = ComparisonFunc::Always;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true; // false: depth writes masked off
  ComparisonFunc depthFunc = ComparisonFunc::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF;
  uint8_t stencilWriteMask = 0xFF;
  StencilFaceDesc frontFace;
  StencilFaceDesc backFace;
};

enum class FillMode : uint8_t { Wireframe, Solid, Count };
enum class CullMode : uint8_t { None, Front, Back, Count };

struct RasterizerDesc {
  FillMode fillMode = FillMode::Solid;
  CullMode cullMode = CullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0;
  float slopeScaledDepthBias = 0;
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};

enum class InputClass : uint8_t { PerVertex, PerInstance };

struct InputElementDesc {
  const char* semanticName = nullptr;
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = 0;
  InputClass inputClass = InputClass::PerVertex;
  uint32_t instanceStepRate = 0;
};

enum class QueryKind : uint8_t { Timestamp, TimestampDisjoint, Occlusion };

// What a timestamp-disjoint query answers (16 bytes).
struct TimestampDisjointData {
  uint64_t frequency = 0;
  uint32_t disjoint = 0;
  uint32_t reserved = 0;
};

enum class Topology : uint8_t { Undefined, PointList, LineList, LineStrip, TriangleList, TriangleStrip };

enum class ShaderStage : uint8_t { Vertex, Pixel, Compute, Count };

enum class MapKind : uint8_t { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };

struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

// Texel box; for buffers left/right are bytes.
struct Box {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t front = 0;
  uint32_t right = 0;
  uint32_t bottom = 1;
  uint32_t back = 1;
};

struct Viewport {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float minDepth = 0;
  float maxDepth = 0;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

constexpr uint32_t kClearDepth = 0x1;
constexpr uint32_t kClearStencil = 0x2;

// A display mode as the output lists it: 28 bytes.
struct DisplayModeDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshNumerator = 0;
  uint32_t refreshDenominator = 0;
  Format format = Format::Unknown;
  uint8_t reserved[3] = {};
  uint32_t scanlineOrdering = 0;
  uint32_t scaling = 0;
};
static_assert(sizeof(DisplayModeDesc) == 28);

// A window as the stand-in sees it: an opaque value, null = none.
using WindowHandle = void*;

enum class SwapEffect : uint8_t { Discard, Sequential };
constexpr uint32_t kBufferUsageRenderTargetOutput = 0x20;
constexpr uint32_t kSwapChainAllowModeSwitch = 0x2;
constexpr uint32_t kWindowAssociationNoWindowChanges = 0x1;
constexpr uint32_t kWindowAssociationNoAltEnter = 0x2;
constexpr uint32_t kWindowAssociationNoPrintScreen = 0x4;

struct SwapChainDesc {
  uint32_t width = 0; // 0 = the window's client size
  uint32_t height = 0;
  uint32_t refreshNumerator = 0;
  uint32_t refreshDenominator = 0;
  Format format = Format::Unknown;
  uint32_t sampleCount = 1;
  uint32_t sampleQuality = 0;
  uint32_t bufferUsage = kBufferUsageRenderTargetOutput;
  uint32_t bufferCount = 1;
  WindowHandle window = nullptr;
  bool windowed = true;
  SwapEffect swapEffect = SwapEffect::Discard;
  uint32_t flags = 0;
};

} // namespace platform::gpu

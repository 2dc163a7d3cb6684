#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <string>

#include "tests/platform/gpu/GpuFixture.h"

namespace gpu_test {
namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};

TEST(GpuDevice, CreationAtFeatureLevel11AndTheProbeThatKeepsNothing) {
  SetGpuConfig(GpuConfig());
  FeatureLevel level{};
  const FeatureLevel only11[] = {FeatureLevel::Level11_0};
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only11, 1, nullptr, &level, nullptr), Result::Ok);
  EXPECT_EQ(level, FeatureLevel::Level11_0);
  EXPECT_EQ(LiveObjectTotal(), 0u) << "a probe keeps nothing";

  const FeatureLevel only111[] = {FeatureLevel::Level11_1};
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only111, 1, nullptr, nullptr, nullptr), Result::Unavailable);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Software, 0, only11, 1, nullptr, nullptr, nullptr), Result::Unavailable)
      << "a software renderer does not count";

  GpuConfig none;
  none.deviceAvailable = false;
  SetGpuConfig(none);
  Ref<Device> device;
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only11, 1, device.Out(), nullptr, nullptr),
            Result::Unavailable);
  EXPECT_FALSE(device);

  SetGpuConfig(GpuConfig());
  InjectFailure(CallKind::CreateDevice, 1, 1);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only11, 1, nullptr, nullptr, nullptr), Result::Ok);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only11, 1, nullptr, nullptr, nullptr), Result::Failed);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only11, 1, nullptr, nullptr, nullptr), Result::Ok);
  SetGpuConfig(GpuConfig());
}

using DeviceDescriptors = GpuTest;

TEST_F(DeviceDescriptors, BuffersAreCheckedAsTheRealDeviceChecksThem) {
  struct Case {
    const char* what;
    BufferDesc desc;
    bool withData;
    Result expected;
  };
  const uint32_t vb = kBindVertexBuffer, cb = kBindConstantBuffer, srv = kBindShaderResource,
                 uav = kBindUnorderedAccess;
  const Case cases[] = {
      {"vertex buffer", {64, Usage::Default, vb, 0, 0, 0}, false, Result::Ok},
      {"dynamic vertex and index ring",
       {1 << 20, Usage::Dynamic, vb | kBindIndexBuffer, kCpuAccessWrite, 0, 0},
       false,
       Result::Ok},
      {"zero bytes", {0, Usage::Default, vb, 0, 0, 0}, false, Result::InvalidArgument},
      {"constant buffer of 80", {80, Usage::Dynamic, cb, kCpuAccessWrite, 0, 0}, false, Result::Ok},
      {"constant buffer of 65536", {65536, Usage::Default, cb, 0, 0, 0}, false, Result::Ok},
      {"constant buffer of 70", {70, Usage::Dynamic, cb, kCpuAccessWrite, 0, 0}, false, Result::InvalidArgument},
      {"constant buffer above 64 KiB", {65552, Usage::Default, cb, 0, 0, 0}, false, Result::InvalidArgument},
      {"constant buffer also vertex", {64, Usage::Default, cb | vb, 0, 0, 0}, false, Result::InvalidArgument},
      {"structured read-write", {1600, Usage::Default, srv | uav, 0, kMiscBufferStructured, 16}, false, Result::Ok},
      {"structured dynamic readable",
       {1600, Usage::Dynamic, srv, kCpuAccessWrite, kMiscBufferStructured, 16},
       false,
       Result::Ok},
      {"structured, size not a multiple",
       {1601, Usage::Default, srv, 0, kMiscBufferStructured, 16},
       false,
       Result::InvalidArgument},
      {"structured without stride",
       {1600, Usage::Default, srv, 0, kMiscBufferStructured, 0},
       false,
       Result::InvalidArgument},
      {"unordered access on dynamic",
       {1600, Usage::Dynamic, srv | uav, kCpuAccessWrite, kMiscBufferStructured, 16},
       false,
       Result::InvalidArgument},
      {"raw 32 KiB", {32768, Usage::Dynamic, srv, kCpuAccessWrite, kMiscBufferAllowRawViews, 0}, false, Result::Ok},
      {"raw of 30 bytes", {30, Usage::Default, srv, 0, kMiscBufferAllowRawViews, 0}, false, Result::InvalidArgument},
      {"dynamic without CPU write", {64, Usage::Dynamic, vb, 0, 0, 0}, false, Result::InvalidArgument},
      {"default with CPU access", {64, Usage::Default, vb, kCpuAccessWrite, 0, 0}, false, Result::InvalidArgument},
      {"default with CPU read",
       {1600, Usage::Default, srv | uav, kCpuAccessRead, kMiscBufferStructured, 16},
       false,
       Result::Ok},
      {"default with CPU read and write",
       {64, Usage::Default, vb, kCpuAccessRead | kCpuAccessWrite, 0, 0},
       false,
       Result::InvalidArgument},
      {"staging readable", {64, Usage::Staging, 0, kCpuAccessRead, 0, 0}, false, Result::Ok},
      {"staging with bind flags", {64, Usage::Staging, vb, kCpuAccessRead, 0, 0}, false, Result::InvalidArgument},
      {"immutable with data", {64, Usage::Immutable, vb, 0, 0, 0}, true, Result::Ok},
      {"immutable without data", {64, Usage::Immutable, vb, 0, 0, 0}, false, Result::InvalidArgument},
      {"buffer as render target", {64, Usage::Default, kBindRenderTarget, 0, 0, 0}, false, Result::InvalidArgument},
  };
  uint8_t data[1 << 16] = {};
  for (const Case& c : cases) {
    Ref<Buffer> b;
    SubresourceData init{data, 0, 0};
    EXPECT_EQ(device->CreateBuffer(c.desc, c.withData ? &init : nullptr, b.Out()), c.expected) << c.what;
    EXPECT_EQ(static_cast<bool>(b), c.expected == Result::Ok) << c.what;
  }
}

TEST_F(DeviceDescriptors, TexturesAreCheckedAsTheRealDeviceChecksThem) {
  struct Case {
    const char* what;
    Texture2DDesc desc;
    Result expected;
    uint32_t mips; // after creation
  };
  auto tex = [](uint32_t w, uint32_t h, Format f, uint32_t bind, uint32_t mips = 1, uint32_t array = 1,
                Usage usage = Usage::Default, uint32_t cpu = 0, uint32_t misc = 0) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.bindFlags = bind;
    d.mipLevels = mips;
    d.arraySize = array;
    d.usage = usage;
    d.cpuAccessFlags = cpu;
    d.miscFlags = misc;
    return d;
  };
  const uint32_t srv = kBindShaderResource, rt = kBindRenderTarget, ds = kBindDepthStencil;
  const Case cases[] = {
      {"colour target", tex(1280, 720, Format::B8G8R8A8Unorm, srv | rt), Result::Ok, 1},
      {"whole chain", tex(256, 128, Format::B8G8R8A8Unorm, srv, 0), Result::Ok, 9},
      {"nine levels of 256x128", tex(256, 128, Format::BC1Unorm, srv, 9), Result::Ok, 9},
      {"ten levels of 256x128", tex(256, 128, Format::BC1Unorm, srv, 10), Result::InvalidArgument, 0},
      {"unknown format", tex(4, 4, Format::Unknown, srv), Result::InvalidArgument, 0},
      {"P8", tex(4, 4, Format::P8, srv), Result::InvalidArgument, 0},
      {"A8P8", tex(4, 4, Format::A8P8, srv), Result::InvalidArgument, 0},
      {"zero width", tex(0, 4, Format::R8G8B8A8Unorm, srv), Result::InvalidArgument, 0},
      {"zero height", tex(4, 0, Format::R8G8B8A8Unorm, srv), Result::InvalidArgument, 0},
      {"zero array", tex(4, 4, Format::R8G8B8A8Unorm, srv, 1, 0), Result::InvalidArgument, 0},
      {"block-compressed target", tex(64, 64, Format::BC3Unorm, srv | rt), Result::InvalidArgument, 0},
      {"typeless depth target", tex(64, 64, Format::R24G8Typeless, srv | ds), Result::Ok, 1},
      {"depth format readable", tex(64, 64, Format::D24UnormS8Uint, srv | ds), Result::InvalidArgument, 0},
      {"depth format as colour target", tex(64, 64, Format::D32Float, rt), Result::InvalidArgument, 0},
      {"colour format as depth target", tex(64, 64, Format::R8G8B8A8Unorm, ds), Result::InvalidArgument, 0},
      {"unordered access", tex(64, 64, Format::R8G8B8A8Unorm, srv | kBindUnorderedAccess, 7), Result::Ok, 7},
      {"unordered access in BGRA", tex(64, 64, Format::B8G8R8A8Unorm, srv | kBindUnorderedAccess),
       Result::InvalidArgument, 0},
      {"dynamic readable", tex(256, 1, Format::B8G8R8X8Unorm, srv, 1, 1, Usage::Dynamic, kCpuAccessWrite), Result::Ok,
       1},
      {"dynamic target", tex(64, 64, Format::R8G8B8A8Unorm, rt, 1, 1, Usage::Dynamic, kCpuAccessWrite),
       Result::InvalidArgument, 0},
      {"cube", tex(32, 32, Format::R8G8B8A8Unorm, srv | rt, 1, 6, Usage::Default, 0, kMiscTextureCube), Result::Ok, 1},
      {"cube of five faces", tex(32, 32, Format::R8G8B8A8Unorm, srv, 1, 5, Usage::Default, 0, kMiscTextureCube),
       Result::InvalidArgument, 0},
      {"cube not square", tex(32, 16, Format::R8G8B8A8Unorm, srv, 1, 6, Usage::Default, 0, kMiscTextureCube),
       Result::InvalidArgument, 0},
      {"staging copy of a face", tex(32, 32, Format::R8G8B8A8Unorm, 0, 1, 1, Usage::Staging, kCpuAccessRead),
       Result::Ok, 1},
  };
  for (const Case& c : cases) {
    Ref<Texture2D> t;
    EXPECT_EQ(device->CreateTexture2D(c.desc, nullptr, t.Out()), c.expected) << c.what;
    if (c.expected == Result::Ok && t) {
      Texture2DDesc back = t->GetDesc();
      EXPECT_EQ(back.mipLevels, c.mips) << c.what;
      EXPECT_EQ(back.format, c.desc.format) << c.what;
      EXPECT_EQ(back.width, c.desc.width) << c.what;
      EXPECT_EQ(t->GetSubresourceCount(), c.mips * c.desc.arraySize) << c.what;
    }
  }

  Texture1DDesc line;
  line.width = 256;
  line.format = Format::B8G8R8X8Unorm;
  line.bindFlags = srv;
  Ref<Texture1D> t1;
  EXPECT_EQ(device->CreateTexture1D(line, nullptr, t1.Out()), Result::Ok);
  Texture3DDesc volume;
  volume.width = volume.height = volume.depth = 8;
  volume.mipLevels = 0;
  volume.format = Format::R16G16B16A16Float;
  volume.bindFlags = srv;
  Ref<Texture3D> t3;
  EXPECT_EQ(device->CreateTexture3D(volume, nullptr, t3.Out()), Result::Ok);
  EXPECT_EQ(t3->GetDesc().mipLevels, 4u);
  EXPECT_EQ(t3->GetLayout(1).depthPitch, 4u * 8 * 4);
  EXPECT_EQ(t3->GetLayout(1).size, 4u * 8 * 4 * 4);
  volume.depth = 0;
  EXPECT_EQ(device->CreateTexture3D(volume, nullptr, t3.Out()), Result::InvalidArgument);
}

TEST_F(DeviceDescriptors, InitialDataFillsEveryLevelRowByRow) {
  // Rows of 3 texels given with a padded pitch of 16 bytes.
  uint8_t level0[4 * 16], level1[2 * 16];
  for (size_t i = 0; i < sizeof level0; ++i)
    level0[i] = static_cast<uint8_t>(i);
  std::memset(level1, 0x77, sizeof level1);
  SubresourceData init[2] = {{level0, 16, 0}, {level1, 16, 0}};
  Texture2DDesc d;
  d.width = 3;
  d.height = 4;
  d.mipLevels = 2;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  Ref<Texture2D> t;
  ASSERT_EQ(device->CreateTexture2D(d, init, t.Out()), Result::Ok);
  EXPECT_EQ(t->GetLayout(0).rowPitch, 12u);
  for (uint32_t row = 0; row < 4; ++row)
    EXPECT_EQ(std::memcmp(t->GetBytes(0) + row * 12, level0 + row * 16, 12), 0) << row;
  EXPECT_EQ(t->GetLayout(1).width, 1u);
  EXPECT_EQ(t->GetLayout(1).height, 2u);
  EXPECT_EQ(t->GetBytes(1)[7], 0x77);

  init[1].rowPitch = 2; // below the 4 bytes a row of level 1 holds
  EXPECT_EQ(device->CreateTexture2D(d, init, t.Out()), Result::InvalidArgument);
}

TEST_F(DeviceDescriptors, ViewsAreCheckedAgainstTheirResource) {
  Ref<Texture2D> colour =
      MakeTexture(64, 64, Format::B8G8R8A8Unorm, kBindShaderResource | kBindRenderTarget, Usage::Default, 0, 3);
  Ref<Texture2D> depth = MakeTexture(64, 64, Format::R24G8Typeless, kBindShaderResource | kBindDepthStencil);
  Ref<Texture2D> depth32 = MakeTexture(64, 64, Format::R32Typeless, kBindShaderResource | kBindDepthStencil);
  Ref<Texture2D> plain = MakeTexture(64, 64, Format::R8G8B8A8Unorm, kBindShaderResource);
  Ref<Texture2D> array =
      MakeTexture(16, 16, Format::R8G8B8A8Unorm, kBindShaderResource | kBindRenderTarget, Usage::Default, 0, 1, 4);
  Texture2DDesc cubeDesc = array->GetDesc();
  cubeDesc.arraySize = 12;
  cubeDesc.miscFlags = kMiscTextureCube;
  Ref<Texture2D> cubes;
  ASSERT_EQ(device->CreateTexture2D(cubeDesc, nullptr, cubes.Out()), Result::Ok);
  BufferDesc sd{1600, Usage::Default, kBindShaderResource | kBindUnorderedAccess, 0, kMiscBufferStructured, 16};
  Ref<Buffer> structured;
  ASSERT_EQ(device->CreateBuffer(sd, nullptr, structured.Out()), Result::Ok);
  BufferDesc rd{32768, Usage::Dynamic, kBindShaderResource, kCpuAccessWrite, kMiscBufferAllowRawViews, 0};
  Ref<Buffer> raw;
  ASSERT_EQ(device->CreateBuffer(rd, nullptr, raw.Out()), Result::Ok);

  auto view = [](Format f, ViewDimension dim) {
    ViewDesc d;
    d.format = f;
    d.dimension = dim;
    return d;
  };
  ViewDesc readOnlyDepth = view(Format::D24UnormS8Uint, ViewDimension::Texture2D);
  readOnlyDepth.flags = kDsvReadOnlyDepth | kDsvReadOnlyStencil;
  ViewDesc rawView = view(Format::R32Typeless, ViewDimension::BufferEx);
  rawView.elementCount = 8192;
  rawView.flags = kBufferExRaw;
  ViewDesc structuredView = view(Format::Unknown, ViewDimension::Buffer);
  structuredView.elementCount = 100;
  ViewDesc tooManyElements = structuredView;
  tooManyElements.elementCount = 101;
  ViewDesc mip2 = view(Format::Unknown, ViewDimension::Texture2D);
  mip2.mipSlice = 2;
  ViewDesc mip3 = mip2;
  mip3.mipSlice = 3;
  ViewDesc slices = view(Format::Unknown, ViewDimension::Texture2DArray);
  slices.firstArraySlice = 1;
  slices.arraySize = 3;
  ViewDesc tooManySlices = slices;
  tooManySlices.arraySize = 4;
  ViewDesc cubeArray = view(Format::Unknown, ViewDimension::TextureCubeArray);
  cubeArray.arraySize = 2;

  enum Kind { SRV, RTV, DSV, UAV };
  struct Case {
    const char* what;
    Kind kind;
    Resource* resource;
    const ViewDesc* desc;
    Result expected;
  };
  const ViewDesc r24 = view(Format::R24UnormX8Typeless, ViewDimension::Texture2D);
  const ViewDesc r32t = view(Format::R32Typeless, ViewDimension::Texture2D);
  const ViewDesc r32f = view(Format::R32Float, ViewDimension::Texture2D);
  const ViewDesc d24 = view(Format::D24UnormS8Uint, ViewDimension::Texture2D);
  const ViewDesc d32 = view(Format::D32Float, ViewDimension::Texture2D);
  const ViewDesc rgba = view(Format::R8G8B8A8Unorm, ViewDimension::Texture2D);
  const ViewDesc cube = view(Format::Unknown, ViewDimension::TextureCube);
  const ViewDesc asBuffer = view(Format::Unknown, ViewDimension::Buffer);
  const Case cases[] = {
      {"texture in its own format", SRV, colour.Get(), nullptr, Result::Ok},
      {"render target in its own format", RTV, colour.Get(), nullptr, Result::Ok},
      {"render target at mip 2", RTV, colour.Get(), &mip2, Result::Ok},
      {"render target at mip 3 of 3", RTV, colour.Get(), &mip3, Result::InvalidArgument},
      {"other family", SRV, colour.Get(), &rgba, Result::InvalidArgument},
      {"typeless without override", SRV, depth.Get(), nullptr, Result::InvalidArgument},
      {"typeless override", SRV, depth.Get(), &r32t, Result::InvalidArgument},
      {"depth read as R24", SRV, depth.Get(), &r24, Result::Ok},
      {"depth written as D24S8", DSV, depth.Get(), &d24, Result::Ok},
      {"read-only depth", DSV, depth.Get(), &readOnlyDepth, Result::Ok},
      {"D32 on the 24-bit family", DSV, depth.Get(), &d32, Result::InvalidArgument},
      {"R32 typeless read as float", SRV, depth32.Get(), &r32f, Result::Ok},
      {"R32 typeless as D32", DSV, depth32.Get(), &d32, Result::Ok},
      {"depth format in a shader view", SRV, depth32.Get(), &d32, Result::InvalidArgument},
      {"not bound as render target", RTV, plain.Get(), nullptr, Result::InvalidArgument},
      {"not bound for unordered access", UAV, plain.Get(), nullptr, Result::InvalidArgument},
      {"texture viewed as a buffer", SRV, plain.Get(), &asBuffer, Result::InvalidArgument},
      {"cube view of a plain texture", SRV, plain.Get(), &cube, Result::InvalidArgument},
      {"array slices 1 to 3", RTV, array.Get(), &slices, Result::Ok},
      {"array slices beyond", RTV, array.Get(), &tooManySlices, Result::InvalidArgument},
      {"cube array of two", SRV, cubes.Get(), &cubeArray, Result::Ok},
      {"cube texture, default view", SRV, cubes.Get(), nullptr, Result::Ok},
      {"structured without format", SRV, structured.Get(), &structuredView, Result::Ok},
      {"structured read-write", UAV, structured.Get(), &structuredView, Result::Ok},
      {"structured beyond its elements", SRV, structured.Get(), &tooManyElements, Result::InvalidArgument},
      {"buffer without descriptor", SRV, structured.Get(), nullptr, Result::InvalidArgument},
      {"raw 32-bit view", SRV, raw.Get(), &rawView, Result::Ok},
      {"raw view of a structured buffer", SRV, structured.Get(), &rawView, Result::InvalidArgument},
  };
  for (const Case& c : cases) {
    Result got = Result::Ok;
    switch (c.kind) {
    case SRV: {
      Ref<ShaderResourceView> v;
      got = device->CreateShaderResourceView(c.resource, c.desc, v.Out());
      EXPECT_EQ(static_cast<bool>(v), got == Result::Ok) << c.what;
      break;
    }
    case RTV: {
      Ref<RenderTargetView> v;
      got = device->CreateRenderTargetView(c.resource, c.desc, v.Out());
      break;
    }
    case DSV: {
      Ref<DepthStencilView> v;
      got = device->CreateDepthStencilView(c.resource, c.desc, v.Out());
      break;
    }
    case UAV: {
      Ref<UnorderedAccessView> v;
      got = device->CreateUnorderedAccessView(c.resource, c.desc, v.Out());
      break;
    }
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }

  Ref<ShaderResourceView> whole;
  ASSERT_EQ(device->CreateShaderResourceView(colour.Get(), nullptr, whole.Out()), Result::Ok);
  EXPECT_EQ(whole->GetDesc().mipLevels, 3u) << "a default view covers every mip";
  EXPECT_EQ(whole->GetResource(), colour.Get());
  Ref<ShaderResourceView> cubeView;
  ASSERT_EQ(device->CreateShaderResourceView(cubes.Get(), nullptr, cubeView.Out()), Result::Ok);
  EXPECT_EQ(cubeView->GetDesc().dimension, ViewDimension::TextureCubeArray);
  EXPECT_EQ(cubeView->GetDesc().arraySize, 2u);
}

TEST_F(DeviceDescriptors, ProgramsComeOnlyFromTheTwoContainerForms) {
  std::vector<SignatureElement> inputs = {{"POSITION", 0, Format::R32G32B32Float},
                                          {"TEXCOORD", 0, Format::R32G32Float},
                                          {"SV_VertexID", 0, Format::R32Uint}};
  std::vector<uint8_t> vs = BuildProgramBlob(ShaderStage::Vertex, "Font.VS", &inputs);
  std::vector<uint8_t> ps = BuildProgramBlob(ShaderStage::Pixel, "Font.PS", nullptr);
  Ref<VertexShader> v;
  ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), v.Out()), Result::Ok);
  EXPECT_EQ(v->GetName(), "Font.VS");
  EXPECT_TRUE(v->HasSignature());
  EXPECT_EQ(v->GetSignature().size(), 3u);
  Ref<PixelShader> p;
  EXPECT_EQ(device->CreatePixelShader(vs.data(), vs.size(), p.Out()), Result::InvalidArgument) << "wrong stage";
  EXPECT_EQ(device->CreatePixelShader(ps.data(), ps.size(), p.Out()), Result::Ok);
  EXPECT_FALSE(p->HasSignature());

  // Every truncation of the blob is refused, and so is a trailing byte.
  for (size_t n = 0; n < vs.size(); ++n)
    EXPECT_EQ(device->CreateVertexShader(vs.data(), n, v.Out()), Result::InvalidArgument) << n;
  std::vector<uint8_t> longer = vs;
  longer.push_back(0);
  EXPECT_EQ(device->CreateVertexShader(longer.data(), longer.size(), v.Out()), Result::InvalidArgument);

  // The platform's compiled form: magic and declared size checked, nothing else.
  std::vector<uint8_t> container(48, 0);
  std::memcpy(container.data(), "DXBC", 4);
  uint32_t size = 48;
  std::memcpy(container.data() + 24, &size, 4);
  Ref<ComputeShader> c;
  EXPECT_EQ(device->CreateComputeShader(container.data(), container.size(), c.Out()), Result::Ok);
  EXPECT_EQ(c->GetName(), "") << "such programs never run";
  size = 47;
  std::memcpy(container.data() + 24, &size, 4);
  EXPECT_EQ(device->CreateComputeShader(container.data(), container.size(), c.Out()), Result::InvalidArgument);
  const char junk[] = "not a program at all";
  EXPECT_EQ(device->CreateComputeShader(junk, sizeof junk, c.Out()), Result::InvalidArgument);

  // Input layouts must feed every declared input but the system values.
  InputElementDesc both[] = {{"POSITION", 0, Format::R32G32B32Float, 0, 0, InputClass::PerVertex, 0},
                             {"texcoord", 0, Format::R32G32Float, 0, 12, InputClass::PerVertex, 0},
                             {"COLOR", 0, Format::B8G8R8A8Unorm, 0, 20, InputClass::PerVertex, 0}};
  Ref<InputLayout> layout;
  EXPECT_EQ(device->CreateInputLayout(both, 3, vs.data(), vs.size(), layout.Out()), Result::Ok);
  EXPECT_EQ(layout->GetElements().size(), 3u);
  EXPECT_EQ(device->CreateInputLayout(both, 1, vs.data(), vs.size(), layout.Out()), Result::InvalidArgument);
  InputElementDesc wrongIndex[] = {both[0], both[1]};
  wrongIndex[1].semanticIndex = 1;
  EXPECT_EQ(device->CreateInputLayout(wrongIndex, 2, vs.data(), vs.size(), layout.Out()), Result::InvalidArgument);
  EXPECT_EQ(device->CreateInputLayout(both, 3, ps.data(), ps.size(), layout.Out()), Result::InvalidArgument)
      << "pixel programs have no vertex inputs";
  EXPECT_EQ(device->CreateInputLayout(both, 3, container.data(), 48, layout.Out()), Result::InvalidArgument);
}

TEST_F(DeviceDescriptors, StatesRefuseValuesOutsideTheirEnumerations) {
  Ref<SamplerState> sampler;
  EXPECT_EQ(device->CreateSamplerState(SamplerDesc(), sampler.Out()), Result::Ok);
  SamplerDesc bad;
  bad.maxAnisotropy = 17;
  EXPECT_EQ(device->CreateSamplerState(bad, sampler.Out()), Result::InvalidArgument);
  BlendDesc blend;
  blend.renderTargets[0].blendEnable = true;
  blend.renderTargets[0].srcBlend = Blend::SrcAlpha;
  blend.renderTargets[0].destBlend = Blend::InvSrcAlpha;
  blend.renderTargets[5].srcBlend = static_cast<Blend>(200); // unused while blending is off
  Ref<BlendState> b;
  EXPECT_EQ(device->CreateBlendState(blend, b.Out()), Result::Ok);
  blend.renderTargets[0].blendOp = BlendOp::Count;
  EXPECT_EQ(device->CreateBlendState(blend, b.Out()), Result::InvalidArgument);
  Ref<DepthStencilState> ds;
  DepthStencilDesc dsd;
  dsd.frontFace.passOp = StencilOp::Count;
  EXPECT_EQ(device->CreateDepthStencilState(dsd, ds.Out()), Result::InvalidArgument);
  Ref<RasterizerState> rs;
  EXPECT_EQ(device->CreateRasterizerState(RasterizerDesc(), rs.Out()), Result::Ok);
  InjectFailure(CallKind::CreateState, 0, 1);
  EXPECT_EQ(device->CreateRasterizerState(RasterizerDesc(), rs.Out()), Result::Failed);
  EXPECT_FALSE(rs);
}

TEST_F(DeviceDescriptors, EveryInjectableCreationFailsOnItsTurn) {
  struct Case {
    CallKind kind;
    std::function<Result()> call;
  };
  std::vector<uint8_t> vs = BuildProgramBlob(ShaderStage::Vertex, "VS", nullptr);
  Ref<Texture2D> t = MakeTexture(4, 4, Format::R8G8B8A8Unorm, kBindShaderResource);
  const Case cases[] = {
      {CallKind::CreateBuffer,
       [&] {
         Ref<Buffer> b;
         return device->CreateBuffer({16, Usage::Default, kBindVertexBuffer}, nullptr, b.Out());
       }},
      {CallKind::CreateTexture,
       [&] {
         Ref<Texture2D> x;
         return device->CreateTexture2D(t->GetDesc(), nullptr, x.Out());
       }},
      {CallKind::CreateView,
       [&] {
         Ref<ShaderResourceView> v;
         return device->CreateShaderResourceView(t.Get(), nullptr, v.Out());
       }},
      {CallKind::CreateProgram,
       [&] {
         Ref<VertexShader> v;
         return device->CreateVertexShader(vs.data(), vs.size(), v.Out());
       }},
      {CallKind::CreateInputLayout,
       [&] {
         Ref<InputLayout> l;
         return device->CreateInputLayout(nullptr, 0, vs.data(), vs.size(), l.Out());
       }},
      {CallKind::CreateQuery,
       [&] {
         Ref<Query> q;
         return device->CreateQuery(QueryKind::Occlusion, q.Out());
       }},
      {CallKind::CreateDeferredContext,
       [&] {
         Ref<Context> c;
         return device->CreateDeferredContext(c.Out());
       }},
  };
  for (const Case& c : cases) {
    InjectFailure(c.kind, 2, 1);
    EXPECT_EQ(c.call(), Result::Ok) << static_cast<int>(c.kind);
    EXPECT_EQ(c.call(), Result::Ok) << static_cast<int>(c.kind);
    EXPECT_EQ(c.call(), Result::Failed) << static_cast<int>(c.kind);
    EXPECT_EQ(c.call(), Result::Ok) << static_cast<int>(c.kind);
  }
}

TEST_F(DeviceDescriptors, LiveObjectsAreCountedByKindUntilTheirLastReference) {
  const uint32_t buffers = LiveObjectCount(ObjectKind::Buffer);
  Ref<Buffer> b = MakeBuffer(64, Usage::Default, kBindVertexBuffer);
  Ref<Texture2D> t = MakeTexture(8, 8, Format::R8G8B8A8Unorm, kBindShaderResource);
  Ref<ShaderResourceView> v;
  ASSERT_EQ(device->CreateShaderResourceView(t.Get(), nullptr, v.Out()), Result::Ok);
  EXPECT_EQ(LiveObjectCount(ObjectKind::Buffer), buffers + 1);
  EXPECT_EQ(LiveObjectCount(ObjectKind::Device), 1u);
  EXPECT_EQ(LiveObjectCount(ObjectKind::Context), 1u);
  t.Reset();
  EXPECT_EQ(LiveObjectCount(ObjectKind::Texture2D), 1u) << "the view holds its texture";
  v.Reset();
  EXPECT_EQ(LiveObjectCount(ObjectKind::Texture2D), 0u);
  EXPECT_GT(b->GetSerial(), 0u);
}

TEST_F(DeviceDescriptors, TheDeviceIsFreeThreaded) {
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Ref<Texture2D> tex = MakeTexture(8, 8, Format::R8G8B8A8Unorm, kBindShaderResource | kBindRenderTarget);
        Ref<RenderTargetView> view;
        if (device->CreateRenderTargetView(tex.Get(), nullptr, view.Out()) == Result::Ok) made.fetch_add(1);
        Ref<Context> deferred;
        if (device->CreateDeferredContext(deferred.Out()) == Result::Ok)
          deferred->ClearRenderTargetView(view.Get(), kWhite);
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(made.load(), 800);
  EXPECT_EQ(LiveObjectCount(ObjectKind::Texture2D), 0u);
  EXPECT_EQ(LiveObjectCount(ObjectKind::Context), 1u);
}

using GpuDeathTest = GpuTest;

TEST_F(GpuDeathTest, AReleaseBelowZeroStops) {
  Ref<Buffer> b = MakeBuffer(16, Usage::Default, kBindVertexBuffer);
  Buffer* raw = b.Get();
  raw->AddRef();
  EXPECT_DEATH(
      {
        raw->Release();
        raw->Release();
        raw->Release();
      },
      // Under the address sanitizer the call on the destroyed object is
      // reported first (its kept memory is poisoned but for the count);
      // either way the process stops naming the fault.
      "reference count below zero|heap-use-after-free|use-after-poison");
  raw->Release();
}

TEST_F(GpuDeathTest, ObjectsLeftAtTeardownAreListedByKind) {
  Ref<Buffer> b = MakeBuffer(16, Usage::Default, kBindVertexBuffer);
  EXPECT_DEATH(CheckNoLiveObjects(), "objects still alive at teardown: Device=1 Context=1 Buffer=1");
}

} // namespace
} // namespace gpu_test

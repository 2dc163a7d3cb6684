// Tests of vertex declarations, their layout cache, and static buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/graphics/device/KSDrawContext.h"
#include "engine/graphics/device/KSShader.h"
#include "engine/graphics/device/KSVertexDeclaration.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"

namespace {
using namespace device_test;
namespace gpu = platform::gpu;

KSGR::KSVertexElement Element(uint32_t slot, uint32_t offset, uint32_t format, uint32_t semantic, uint32_t index = 0,
                              uint8_t perInstance = 0, uint32_t step = 0) {
  KSGR::KSVertexElement e = {};
  e.inputSlot = slot;
  e.byteOffset = offset;
  e.formatId = format;
  e.semanticId = semantic;
  e.semanticIndex = index;
  e.perInstance = perInstance;
  e.instanceStepRate = step;
  return e;
}

class VertexDeclarationTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
  KSGR::KSVertexShader* MakeShader(const std::string& name) {
    std::vector<gpu::SignatureElement> inputs = {{"POSITION", 0, gpu::Format::R32G32B32Float},
                                                 {"TEXCOORD", 0, gpu::Format::R32G32Float}};
    std::vector<uint8_t> blob = gpu::BuildProgramBlob(gpu::ShaderStage::Vertex, name, &inputs);
    auto* shader = KSGR::KSNewGfxObject<KSGR::KSVertexShader>(nullptr, device);
    EXPECT_TRUE(shader->Write(blob.data(), static_cast<uint32_t>(blob.size())));
    return shader;
  }
  KSGR::KSVertexDeclaration* MakeDeclaration() {
    const KSGR::KSVertexElement elements[] = {Element(0, 0, 2, 0), Element(0, 12, 1, 5),
                                              Element(1, 0, 19, 10, 1, 1, 1)};
    auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
    EXPECT_TRUE(declaration->Create(elements, 3));
    return declaration;
  }
  gpu::Context* Immediate() { return device->GetImmediateContext(); }
};

TEST_F(VertexDeclarationTest, LayoutsAreBuiltOncePerShader) {
  KSGR::KSVertexDeclaration* declaration = MakeDeclaration();
  EXPECT_TRUE(declaration->IsValid());
  EXPECT_EQ(declaration->GetResourceKind(), KSGR::KS_RESOURCE_VERTEX_DECLARATION);
  KSGR::KSVertexShader* first = MakeShader("Test.VS1");
  KSGR::KSVertexShader* second = MakeShader("Test.VS2");

  ASSERT_TRUE(declaration->GetInputLayout(Immediate(), first));
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 1u);
  ASSERT_TRUE(declaration->GetInputLayout(Immediate(), first));
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 1u);
  ASSERT_TRUE(declaration->GetInputLayout(Immediate(), second));
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 2u);
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 2u);

  // The bound layout carries the elements as described.
  Immediate()->SetPrimitiveTopology(gpu::Topology::TriangleList);
  declaration->GetInputLayout(Immediate(), first);
  Immediate()->Draw(3, 0);
  const uint64_t bound = Immediate()->GetDrawLog().back().inputLayout;
  EXPECT_NE(bound, 0u);

  Immediate()->SetInputLayout(nullptr); // the context holds its own reference
  declaration->Clear();
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 0u);
  EXPECT_FALSE(declaration->IsValid());
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 0u);
  for (KSGR::KSGPUResource* r : std::initializer_list<KSGR::KSGPUResource*>{declaration, first, second})
    r->Unref();
}

TEST_F(VertexDeclarationTest, ManyShadersEachKeepTheirOwnLayout) {
  KSGR::KSVertexDeclaration* declaration = MakeDeclaration();
  std::vector<KSGR::KSVertexShader*> shaders;
  std::vector<gpu::InputLayout*> built;
  for (int i = 0; i < 12; ++i) {
    shaders.push_back(MakeShader("Test.VS"));
    declaration->GetInputLayout(Immediate(), shaders.back());
    built.push_back(declaration->GetCachedLayout(shaders.back()));
  }
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 12u);
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < shaders.size(); ++i) {
      declaration->GetInputLayout(Immediate(), shaders[i]);
      EXPECT_EQ(declaration->GetCachedLayout(shaders[i]), built[i]) << i;
    }
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 12u);
  Immediate()->SetInputLayout(nullptr);
  declaration->Unref();
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 0u);
  for (KSGR::KSVertexShader* shader : shaders)
    shader->Unref();
}

TEST_F(VertexDeclarationTest, ElementsBecomeDeviceInputs) {
  KSGR::KSVertexDeclaration* declaration = MakeDeclaration();
  KSGR::KSVertexShader* shader = MakeShader("Test.VS");
  EXPECT_EQ(declaration->GetCachedLayout(shader), nullptr);
  declaration->GetInputLayout(Immediate(), shader);
  gpu::InputLayout* layout = declaration->GetCachedLayout(shader);
  ASSERT_NE(layout, nullptr);
  const std::vector<gpu::InputElement>& elements = layout->GetElements();
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].semanticName, "POSITION");
  EXPECT_EQ(elements[0].format, gpu::Format::R32G32B32Float);
  EXPECT_EQ(elements[0].inputClass, gpu::InputClass::PerVertex);
  EXPECT_EQ(elements[1].semanticName, "TEXCOORD");
  EXPECT_EQ(elements[1].alignedByteOffset, 12u);
  EXPECT_EQ(elements[2].semanticName, "COLOR");
  EXPECT_EQ(elements[2].semanticIndex, 1u);
  EXPECT_EQ(elements[2].format, gpu::Format::R8G8B8A8Unorm);
  EXPECT_EQ(elements[2].inputSlot, 1u);
  EXPECT_EQ(elements[2].inputClass, gpu::InputClass::PerInstance);
  EXPECT_EQ(elements[2].instanceStepRate, 1u);
  declaration->Unref();
  shader->Unref();
}

TEST_F(VertexDeclarationTest, AFreedShadersReusedAddressFindsNoStaleLayout) {
  KSGR::KSVertexDeclaration* declaration = MakeDeclaration();
  KSGR::KSVertexShader* first = MakeShader("Test.VS1");
  declaration->GetInputLayout(Immediate(), first);
  first->Unref();
  // The allocator may well give the same address to the next shader.
  KSGR::KSVertexShader* second = MakeShader("Test.VS2");
  declaration->GetInputLayout(Immediate(), second);
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 2u);
  declaration->Unref();
  second->Unref();
}

TEST_F(VertexDeclarationTest, RefusedLayoutIsCachedAsNone) {
  // The program needs TEXCOORD; a declaration without it is refused by the device.
  const KSGR::KSVertexElement positionOnly[] = {Element(0, 0, 2, 0)};
  auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
  ASSERT_TRUE(declaration->Create(positionOnly, 1));
  KSGR::KSVertexShader* shader = MakeShader("Test.VS");
  EXPECT_TRUE(declaration->GetInputLayout(Immediate(), shader));
  EXPECT_TRUE(declaration->GetInputLayout(Immediate(), shader));
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 1u);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 0u);
  declaration->Unref();
  shader->Unref();
}

TEST_F(VertexDeclarationTest, CreateRefusesWhatItCannotDescribe) {
  std::vector<KSGR::KSVertexElement> many(33, Element(0, 0, 0, 5));
  struct Case {
    const char* what;
    std::vector<KSGR::KSVertexElement> elements;
    bool accepted;
  };
  const Case cases[] = {
      {"thirty-two elements", std::vector<KSGR::KSVertexElement>(32, Element(0, 0, 0, 5)), true},
      {"thirty-three elements", many, false},
      {"semantic id 4 is a gap", {Element(0, 0, 0, 4)}, false},
      {"semantic id 18", {Element(0, 0, 0, 18)}, false},
      {"format id 18 is a gap", {Element(0, 0, 18, 0)}, false},
      {"format id 47", {Element(0, 0, 47, 0)}, false},
      {"last ids of the tables", {Element(0, 0, 46, 17)}, true},
  };
  for (const Case& c : cases) {
    auto* declaration = KSGR::KSNewGfxObject<KSGR::KSVertexDeclaration>(nullptr, device);
    EXPECT_EQ(declaration->Create(c.elements.data(), static_cast<int32_t>(c.elements.size())), c.accepted) << c.what;
    EXPECT_EQ(declaration->IsValid(), c.accepted) << c.what;
    declaration->Unref();
  }
}

TEST_F(VertexDeclarationTest, OneDeclarationOnTwoWorkers) {
  KSGR::KSVertexDeclaration* declaration = MakeDeclaration();
  KSGR::KSVertexShader* shader = MakeShader("Test.VS");
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w)
    workers.emplace_back([&] {
      gpu::Ref<gpu::Context> deferred;
      ASSERT_EQ(device->GetD3DDevice()->CreateDeferredContext(deferred.Out()), gpu::Result::Ok);
      for (int i = 0; i < 200; ++i)
        declaration->GetInputLayout(deferred.Get(), shader);
    });
  for (std::thread& w : workers)
    w.join();
  EXPECT_EQ(declaration->GetCachedLayoutCount(), 1u);
  EXPECT_EQ(gpu::LiveObjectCount(gpu::ObjectKind::InputLayout), 1u);
  declaration->Unref();
  shader->Unref();
}

TEST(VertexTablesTest, SemanticAndFormatIds) {
  EXPECT_STREQ(KSGR::KSVertexSemanticName(0), "POSITION");
  EXPECT_STREQ(KSGR::KSVertexSemanticName(10), "COLOR");
  EXPECT_STREQ(KSGR::KSVertexSemanticName(17), "P_INSTANCEMTX");
  EXPECT_EQ(KSGR::KSVertexSemanticName(9), nullptr);
  EXPECT_EQ(KSGR::KSVertexElementFormat(16), gpu::Format::B8G8R8A8Unorm);
  EXPECT_EQ(KSGR::KSVertexElementFormat(40), gpu::Format::R11G11B10Float);
  EXPECT_EQ(KSGR::KSVertexElementFormat(26), gpu::Format::R16G16B16A16Snorm);
  EXPECT_EQ(KSGR::KSVertexElementFormat(4), gpu::Format::Unknown);
}

class StaticBufferTest : public VertexDeclarationTest {};

void AddOne(void* copy, void* argument, uint32_t byteWidth) {
  auto* bytes = static_cast<uint8_t*>(copy);
  for (uint32_t i = 0; i < byteWidth; ++i)
    bytes[i] = static_cast<uint8_t>(bytes[i] + 1);
  ++*static_cast<int*>(argument);
}

TEST_F(StaticBufferTest, VertexBufferWithCopyUploadsItsRewrittenCopy) {
  const uint8_t data[32] = {1, 2, 3, 4};
  auto* buffer = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(buffer->Create(data, sizeof(data), false));
  EXPECT_EQ(buffer->GetResourceKind(), KSGR::KS_RESOURCE_VERTEX_BUFFER);
  EXPECT_EQ(buffer->GetD3DObject()->GetDesc().usage, gpu::Usage::Default);
  EXPECT_EQ(buffer->GetD3DObject()->GetDesc().bindFlags, uint32_t{gpu::kBindVertexBuffer});
  EXPECT_EQ(allocators.bytecode.liveBlocks, 1u);
  EXPECT_EQ(std::memcmp(buffer->GetD3DObject()->GetBytes(0), data, sizeof(data)), 0);
  int calls = 0;
  ASSERT_TRUE(buffer->Update(Immediate(), AddOne, &calls));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(buffer->GetD3DObject()->GetBytes(0)[0], 2);
  EXPECT_EQ(buffer->GetD3DObject()->GetBytes(0)[31], 1);
  buffer->Unref();
  EXPECT_EQ(allocators.bytecode.liveBlocks, 0u);
}

TEST_F(StaticBufferTest, VertexBufferWithoutCopyCannotBeUpdated) {
  const uint8_t data[16] = {7};
  auto* buffer = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(buffer->Create(data, sizeof(data), true));
  EXPECT_EQ(buffer->GetCopy(), nullptr);
  int calls = 0;
  EXPECT_FALSE(buffer->Update(Immediate(), AddOne, &calls));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(buffer->GetD3DObject()->GetBytes(0)[0], 7);
  buffer->Unref();
}

TEST_F(StaticBufferTest, UpdateFromCopyUploadsOnlyTheRange) {
  const uint8_t data[32] = {1, 2, 3, 4};
  auto* buffer = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(buffer->Create(data, sizeof(data), false));
  KSGR::KSDrawContext* draw = device->GetMainDrawContext();
  int calls = 0;
  // The callback rewrites the first four bytes of the copy; bytes 2 to 5 go up.
  ASSERT_TRUE(buffer->UpdateFromCopy(draw, 2, 4, 0, AddOne, &calls));
  EXPECT_EQ(calls, 1);
  const uint8_t* uploaded = buffer->GetD3DObject()->GetBytes(0);
  EXPECT_EQ(uploaded[1], 2) << "before the range";
  EXPECT_EQ(uploaded[2], 4);
  EXPECT_EQ(uploaded[3], 5);
  EXPECT_EQ(static_cast<const uint8_t*>(buffer->GetCopy())[0], 2) << "the copy keeps the callback's work";
  EXPECT_TRUE(buffer->UpdateFromCopy(draw, 32, 0, 0, AddOne, &calls)) << "an empty range at the end";
  EXPECT_EQ(calls, 2);

  struct Refusal {
    const char* what;
    KSGR::KSDrawContext* context;
    uint32_t offset, size;
  };
  for (const Refusal r : {Refusal{"past the end", draw, 30, 3}, Refusal{"offset wraps", draw, 0xFFFFFFF0u, 0x20},
                          Refusal{"no context", nullptr, 0, 4}}) {
    EXPECT_FALSE(buffer->UpdateFromCopy(r.context, r.offset, r.size, 0, AddOne, &calls)) << r.what;
  }
  EXPECT_EQ(calls, 2);
  buffer->Unref();

  auto* noCopy = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  ASSERT_TRUE(noCopy->Create(data, sizeof(data), true));
  EXPECT_FALSE(noCopy->UpdateFromCopy(draw, 0, 4, 0, AddOne, &calls));
  EXPECT_EQ(calls, 2);
  noCopy->Unref();
}

TEST_F(StaticBufferTest, FailuresAreReported) {
  const uint8_t data[16] = {};
  auto* vertices = KSGR::KSNewGfxObject<KSGR::KSVertexBuffer>(nullptr, device);
  allocators.bytecode.budget = 0;
  EXPECT_FALSE(vertices->Create(data, sizeof(data), false)); // no room for the copy
  EXPECT_FALSE(vertices->IsValid());
  allocators.bytecode.budget = SIZE_MAX;
  gpu::InjectFailure(gpu::CallKind::CreateBuffer, 0, 2);
  EXPECT_FALSE(vertices->Create(data, sizeof(data), true));
  auto* indices = KSGR::KSNewGfxObject<KSGR::KSIndexBuffer>(nullptr, device);
  EXPECT_FALSE(indices->Create(data, sizeof(data)));
  EXPECT_FALSE(indices->IsValid());
  ASSERT_TRUE(indices->Create(data, sizeof(data)));
  EXPECT_EQ(indices->GetResourceKind(), KSGR::KS_RESOURCE_INDEX_BUFFER);
  EXPECT_EQ(indices->GetD3DObject()->GetDesc().bindFlags, uint32_t{gpu::kBindIndexBuffer});
  vertices->Unref();
  indices->Unref();
}

} // namespace

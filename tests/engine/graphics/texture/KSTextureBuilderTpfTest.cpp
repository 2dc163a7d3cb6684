// Tests of TPF packs and the texture builder: the built-in pack, entry
// walking, formats and pitches, cubes, compressed entries, and damaged packs.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/device/KSSurface.h"
#include "engine/graphics/device/texture/KSTextureCube.h"
#include "engine/graphics/texture/KSTextureBuilder_TPF.h"
#include "engine/graphics/texture/KSUnknownLetterImage.h"
#include "platform/os/debug/Debug.h"
#include "tests/engine/graphics/device/DeviceTestSupport.h"
#include "tests/support/graphics/TextureWriters.h"

namespace {
using namespace device_test;
using namespace texture_writers;
namespace gpu = platform::gpu;

Bytes BuiltInPack() { return Bytes(KSGR::KS_UNKNOWN_LETTER_TPF, KSGR::KS_UNKNOWN_LETTER_TPF + 1583); }

// One stored 2D entry of the given format code around a DDS image.
Bytes OneEntryPack(const DdsSpec& dds, const Bytes& pixels, uint8_t formatCode, uint8_t type = 0) {
  TpfEntrySpec entry;
  entry.formatCode = formatCode;
  entry.type = type;
  entry.data = MakeDds(dds, pixels);
  TpfSpec pack;
  pack.entries.push_back(entry);
  return MakeTpf(pack);
}

DdsSpec Spec(uint32_t width, uint32_t height, uint32_t mips, uint32_t pixelFlags = 0, const char* fourCC = "\0\0\0") {
  DdsSpec spec;
  spec.width = width;
  spec.height = height;
  spec.mipCount = mips;
  spec.pixelFlags = pixelFlags;
  std::memcpy(spec.fourCC, fourCC, 4);
  return spec;
}

int32_t Size(const Bytes& bytes) { return int32_t(bytes.size()); }

class DebugCapture {
public:
  DebugCapture() {
    platform::os::SetDebugOutputSink(
        [](const char* piece, void* self) { static_cast<DebugCapture*>(self)->text += piece; }, this);
  }
  ~DebugCapture() { platform::os::SetDebugOutputSink(nullptr, nullptr); }
  std::string text;
};

class TpfBuilderTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitializeDevice();
  }
  // Bytes of one subresource of the texture the builder made.
  static Bytes TexelsOf(const KSGR::KSTextureBuilder_TPF& builder, uint32_t subresource) {
    const gpu::Texture2D* texture = builder.GetTexture();
    const uint8_t* bytes = texture->GetBytes(subresource);
    return Bytes(bytes, bytes + texture->GetLayout(subresource).size);
  }
};

TEST(TpfPackTest, BuiltInPackIsTheWritersPackWithItsFixedLayout) {
  const Bytes pack = BuiltInPack();
  EXPECT_EQ(pack, MakeUnknownLetterPack());
  KSGR::KSTpfView view(pack.data(), pack.size());
  KSGR::KSTpfEntry entry;
  ASSERT_TRUE(view.FindEntry(0, &entry));
  EXPECT_EQ(entry.record - pack.data(), 16);
  EXPECT_EQ(entry.nameOffset, 48u);
  EXPECT_EQ(entry.dataOffset, 63u);
  EXPECT_EQ(entry.dataSize, 1520u);
  EXPECT_EQ(entry.mipCount, 0);
  EXPECT_STREQ(view.GetName(entry), "unknown_letter");
  EXPECT_EQ(KSGR::KSLoadLE32(pack.data() + 4), 1520u);
  EXPECT_EQ(pack[13], 1);
  for (size_t i = 36; i < 48; ++i)
    EXPECT_EQ(pack[i], 0) << i;
}

TEST_F(TpfBuilderTest, BuiltInPackBuildsA32By32Bc3TextureOfSixMips) {
  const Bytes pack = BuiltInPack();
  DebugCapture debug;
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  EXPECT_EQ(builder.GetTextureCount(), 1u);
  EXPECT_EQ(builder.GetTextureKind(), KSGR::KS_TPF_KIND_2D);
  EXPECT_EQ(builder.GetFormatCode(), 5);
  EXPECT_EQ(builder.GetEngineFormat(), 8);
  EXPECT_STREQ(builder.GetName(), "unknown_letter");
  ASSERT_TRUE(builder.Build(device));
  const gpu::Texture2DDesc desc = builder.GetTexture()->GetDesc();
  EXPECT_EQ(desc.width, 32u);
  EXPECT_EQ(desc.height, 32u);
  EXPECT_EQ(desc.mipLevels, 6u);
  EXPECT_EQ(desc.arraySize, 1u);
  EXPECT_EQ(desc.format, gpu::Format::BC3Unorm);
  EXPECT_EQ(desc.bindFlags, uint32_t(gpu::kBindShaderResource));
  EXPECT_EQ(debug.text, "");
  // The last mip is the 1x1 level's single block, as written.
  EXPECT_EQ(TexelsOf(builder, 5), Bytes(pack.end() - 16, pack.end()));
  gpu::Resource* resource = nullptr;
  gpu::ShaderResourceView* view = reinterpret_cast<gpu::ShaderResourceView*>(&resource);
  builder.GetResource(&resource, &view);
  EXPECT_EQ(resource, builder.GetTexture());
  EXPECT_EQ(view, nullptr);
}

TEST_F(TpfBuilderTest, TexturesAreMadeFromTheFirstEntryOfAPack) {
  const Bytes pack = BuiltInPack();
  KSGR::KSTexture2D* texture = KSGR::KSCreateTexture2DFromTPF(device, pack.data(), Size(pack));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetFormat(), 8);
  EXPECT_EQ(texture->GetWidth(), 32u);
  EXPECT_EQ(texture->GetMipCount(), 6u);
  EXPECT_NE(texture->GetShaderResourceView(), nullptr);
  // The builder is gone: the texture and its view hold the resource, and this.
  EXPECT_EQ(texture->GetD3DResource()->AddRef(), 3u);
  texture->GetD3DResource()->Release();
  EXPECT_EQ(KSGR::KSCreateTextureCubeFromTPF(device, pack.data(), Size(pack)), nullptr);
  KSGR::KSReleaseGfxObject(texture);

  DdsSpec dds = Spec(4, 4, 1);
  dds.cube = true;
  const Bytes cubePack = OneEntryPack(dds, Pattern(64 * 6), 10, KSGR::KS_TPF_TYPE_CUBE);
  KSGR::KSTextureCube* cube = KSGR::KSCreateTextureCubeFromTPF(device, cubePack.data(), Size(cubePack));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetArraySize(), 6u);
  EXPECT_EQ(KSGR::KSCreateTexture2DFromTPF(device, cubePack.data(), Size(cubePack)), nullptr);
  KSGR::KSReleaseGfxObject(cube);
  // A pack whose entry fails to build leaves no texture behind.
  const Bytes broken = OneEntryPack(Spec(4, 4, 1), Pattern(15), 26);
  EXPECT_EQ(KSGR::KSCreateTexture2DFromTPF(device, broken.data(), Size(broken)), nullptr);
  EXPECT_EQ(KSGR::KSCreateTexture2DFromTPF(device, nullptr, 0), nullptr);
}

TEST_F(TpfBuilderTest, AttachRefusesWhatIsNotAPack) {
  Bytes pack = BuiltInPack();
  KSGR::KSTextureBuilder_TPF builder;
  EXPECT_FALSE(builder.Attach(nullptr, 0));
  EXPECT_FALSE(builder.Attach(pack.data(), 15));
  pack[12] = 1;
  EXPECT_FALSE(KSGR::KSTextureBuilder_TPF::IsTPF(pack.data()));
  EXPECT_FALSE(builder.Attach(pack.data(), Size(pack)));
  pack[12] = 0;
  pack[3] = 'X';
  EXPECT_FALSE(builder.Attach(pack.data(), Size(pack)));
  EXPECT_FALSE(builder.Build(device));
  EXPECT_EQ(builder.GetTextureKind(), KSGR::KS_TPF_KIND_NONE);
  EXPECT_EQ(builder.GetFormatCode(), -1);
  EXPECT_EQ(builder.GetEngineFormat(), KSGR::KS_TEXTURE_FORMAT_UNKNOWN);
  // A refused attach keeps the pack attached before.
  const Bytes good = BuiltInPack();
  ASSERT_TRUE(builder.Open(good.data(), Size(good)));
  EXPECT_FALSE(builder.Attach(pack.data(), Size(pack)));
  EXPECT_EQ(builder.GetTextureKind(), KSGR::KS_TPF_KIND_2D);
  EXPECT_TRUE(KSGR::KSTextureBuilder_TPF::IsTPF(good.data()));
}

TEST(TpfPackTest, ExtraRecordsAreWalkedAndTheIndexIsBelowTheCount) {
  TpfSpec spec;
  TpfEntrySpec first;
  first.extras = {TpfExtra{Bytes(4, 0xEE)}, TpfExtra{Bytes()}};
  first.data = MakeDds(Spec(4, 4, 1, 4, "DXT1"), Bytes(8, 1));
  TpfEntrySpec second;
  second.name = "second";
  second.type = KSGR::KS_TPF_TYPE_CUBE;
  second.data = first.data;
  spec.entries = {first, second};
  const Bytes pack = MakeTpf(spec);
  KSGR::KSTpfView view(pack.data(), pack.size());
  KSGR::KSTpfEntry a, b, none;
  ASSERT_TRUE(view.FindEntry(0, &a));
  ASSERT_TRUE(view.FindEntry(1, &b));
  EXPECT_EQ(b.record - a.record, 20 + 12 + 8);
  EXPECT_EQ(b.type, KSGR::KS_TPF_TYPE_CUBE);
  EXPECT_STREQ(view.GetName(b), "second");
  EXPECT_FALSE(view.FindEntry(2, &none));
}

TEST_F(TpfBuilderTest, RowPitchesFollowTheFormat) {
  // R8 of width 2: rows padded to 4 bytes in the file.
  const Bytes r8 = Pattern(8);
  const Bytes r8Pack = OneEntryPack(Spec(2, 2, 1), r8, 26);
  KSGR::KSTextureBuilder_TPF builder(r8Pack.data(), Size(r8Pack));
  ASSERT_TRUE(builder.Build(device));
  EXPECT_EQ(TexelsOf(builder, 0), (Bytes{r8[0], r8[1], r8[4], r8[5]}));
  // BC1 of 1x1: one 8-byte block; seven bytes do not hold it.
  const Bytes block = Pattern(8, 40);
  const Bytes bc1 = OneEntryPack(Spec(1, 1, 1, 4, "DXT1"), block, 0);
  ASSERT_TRUE(builder.Attach(bc1.data(), Size(bc1)));
  ASSERT_TRUE(builder.Build(device));
  EXPECT_EQ(TexelsOf(builder, 0), block);
  const Bytes shortBc1 = OneEntryPack(Spec(1, 1, 1, 4, "DXT1"), Bytes(7, 1), 0);
  ASSERT_TRUE(builder.Attach(shortBc1.data(), Size(shortBc1)));
  EXPECT_FALSE(builder.Build(device));
  EXPECT_EQ(builder.GetTexture(), nullptr);
}

TEST_F(TpfBuilderTest, MipChainsBlockByBlock) {
  // 8x8 BC1 of 4 mips: 4 blocks, then one block for each of 4x4, 2x2, 1x1.
  const Bytes pixels = Pattern(8 * 7);
  const Bytes pack = OneEntryPack(Spec(8, 8, 4, 4, "DXT1"), pixels, 0);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  ASSERT_TRUE(builder.Build(device));
  EXPECT_EQ(TexelsOf(builder, 0), Bytes(pixels.begin(), pixels.begin() + 32));
  EXPECT_EQ(TexelsOf(builder, 3), Bytes(pixels.end() - 8, pixels.end()));
}

TEST_F(TpfBuilderTest, FormatCodeElevenIsRefusedByTheDeviceAndDropsTheOldTexture) {
  TpfSpec spec;
  TpfEntrySpec good;
  good.formatCode = 26;
  good.data = MakeDds(Spec(4, 4, 1), Pattern(16));
  TpfEntrySpec unknown = good;
  unknown.formatCode = 11;
  spec.entries = {good, unknown};
  const Bytes pack = MakeTpf(spec);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  ASSERT_TRUE(builder.Build(device));
  builder.SetIndex(1);
  EXPECT_EQ(builder.GetEngineFormat(), 22);
  EXPECT_FALSE(builder.Build(device));
  EXPECT_EQ(builder.GetTexture(), nullptr);
}

TEST_F(TpfBuilderTest, EntryTypesDecideWhatIsBuilt) {
  struct Case {
    uint8_t type;
    int32_t kind;
    bool built;
    bool texture;
  };
  for (const Case c : {Case{0, KSGR::KS_TPF_KIND_2D, true, true}, Case{1, KSGR::KS_TPF_KIND_CUBE, true, true},
                       Case{2, KSGR::KS_TPF_KIND_VOLUME, false, false}, Case{3, KSGR::KS_TPF_KIND_NONE, true, false},
                       Case{200, KSGR::KS_TPF_KIND_NONE, true, false}}) {
    DdsSpec dds = Spec(4, 4, 1);
    dds.cube = c.type == 1;
    const Bytes pack = OneEntryPack(dds, Pattern(16 * 6), 26, c.type);
    KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
    EXPECT_EQ(builder.GetTextureKind(), c.kind) << int(c.type);
    EXPECT_EQ(builder.Build(device), c.built) << int(c.type);
    EXPECT_EQ(builder.GetTexture() != nullptr, c.texture) << int(c.type);
  }
}

TEST_F(TpfBuilderTest, CubesTakeSixFacesInFaceMajorOrderAndCheckBuildsNothing) {
  DdsSpec dds = Spec(4, 4, 1);
  dds.cube = true;
  const Bytes faces = Pattern(64 * 6, 9);
  const Bytes pack = OneEntryPack(dds, faces, 10, KSGR::KS_TPF_TYPE_CUBE);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  const uint32_t before = gpu::LiveObjectTotal();
  EXPECT_TRUE(builder.Check(device));
  EXPECT_EQ(gpu::LiveObjectTotal(), before);
  ASSERT_TRUE(builder.Build(device));
  const gpu::Texture2DDesc desc = builder.GetTexture()->GetDesc();
  EXPECT_EQ(desc.arraySize, 6u);
  EXPECT_EQ(desc.miscFlags, uint32_t(gpu::kMiscTextureCube));
  EXPECT_EQ(TexelsOf(builder, 3), Bytes(faces.begin() + 192, faces.begin() + 256));
  // Check releases the texture built before and answers false for 2D entries.
  const Bytes flat = OneEntryPack(Spec(4, 4, 1), Pattern(64), 10);
  ASSERT_TRUE(builder.Attach(flat.data(), Size(flat)));
  EXPECT_FALSE(builder.Check(device));
  EXPECT_EQ(builder.GetTexture(), nullptr);
}

TEST(TpfPackTest, CubeEdgeSizesComeFromTheTable) {
  struct Case {
    uint8_t code;
    uint32_t size;
    uint8_t type;
    int32_t edge;
  };
  for (const Case c : {Case{22, 4194416, 1, 256}, Case{22, 196736, 1, 64}, Case{10, 1280, 1, 8}, Case{10, 18560, 1, 32},
                       Case{10, 73856, 1, 64}, Case{9, 24704, 1, 32}, Case{9, 24704, 0, -1}, Case{9, 1280, 1, -1},
                       Case{10, 1281, 1, -1}}) {
    TpfEntrySpec entry;
    entry.formatCode = c.code;
    entry.type = c.type;
    entry.data = Bytes(c.size, 0);
    TpfSpec spec;
    spec.entries.push_back(entry);
    const Bytes pack = MakeTpf(spec);
    KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
    EXPECT_EQ(builder.GetCubeEdgeSize(), c.edge) << int(c.code) << " " << c.size;
  }
}

TEST_F(TpfBuilderTest, RgbEntriesAreWidenedFromPaddedRows) {
  for (const uint32_t width : {3u, 5u}) {
    const uint32_t sourcePitch = (3 * width + 3) & ~3u;
    const Bytes source = Pattern(sourcePitch * 2, uint8_t(width));
    const Bytes pack = OneEntryPack(Spec(width, 2, 1, KSGR::KS_DDS_PIXEL_RGB), source, 9);
    KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
    ASSERT_TRUE(builder.Build(device)) << width;
    Bytes expected;
    for (uint32_t row = 0; row < 2; ++row)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* texel = source.data() + row * sourcePitch + 3 * x;
        expected.insert(expected.end(), {texel[0], texel[1], texel[2], 255});
      }
    EXPECT_EQ(TexelsOf(builder, 0), expected) << width;
    EXPECT_EQ(expected.size(), size_t(4 * width * 2));
    // One byte short of the last padded row is refused.
    const Bytes shortPack = OneEntryPack(Spec(width, 2, 1, KSGR::KS_DDS_PIXEL_RGB), Pattern(sourcePitch * 2 - 1), 9);
    ASSERT_TRUE(builder.Attach(shortPack.data(), Size(shortPack)));
    EXPECT_FALSE(builder.Build(device)) << width;
  }
}

TEST(DdsHeaderTest, MipCountsAndHeaderSizes) {
  struct Case {
    uint32_t width, height, mips, faces;
    KSGR::KSDdsStatus status;
    uint32_t readMips;
  };
  for (const Case c :
       {Case{32, 32, 0, 1, KSGR::KSDdsStatus::Ok, 1}, Case{32, 32, 6, 1, KSGR::KSDdsStatus::Ok, 6},
        Case{32, 32, 7, 1, KSGR::KSDdsStatus::TooManyMips, 0}, Case{32, 1, 6, 1, KSGR::KSDdsStatus::Ok, 6},
        Case{4096, 4096, 13, 1, KSGR::KSDdsStatus::Ok, 13}, Case{8192, 8192, 14, 1, KSGR::KSDdsStatus::TooManyMips, 0},
        Case{4096, 4096, 13, 6, KSGR::KSDdsStatus::TooManyMips, 0}, Case{2048, 2048, 12, 6, KSGR::KSDdsStatus::Ok, 12},
        Case{16385, 4, 1, 1, KSGR::KSDdsStatus::TooLarge, 0}}) {
    const Bytes dds = MakeDds(Spec(c.width, c.height, c.mips, 4, "DXT1"), {});
    KSGR::KSDdsHeader header{};
    EXPECT_EQ(KSGR::KSReadDdsHeader(dds.data(), dds.size(), c.faces, &header), c.status) << c.width << " " << c.mips;
    if (c.status == KSGR::KSDdsStatus::Ok) {
      EXPECT_EQ(header.mipCount, c.readMips);
      EXPECT_EQ(header.mipCountWasZero, c.mips == 0);
    }
  }
  const Bytes dx10 = MakeDds(Spec(4, 4, 1, 4, "DX10"), {});
  KSGR::KSDdsHeader header{};
  ASSERT_EQ(KSGR::KSReadDdsHeader(dx10.data(), dx10.size(), 1, &header), KSGR::KSDdsStatus::Ok);
  EXPECT_EQ(header.dataOffset, 148u);
  EXPECT_EQ(KSGR::KSReadDdsHeader(dx10.data(), 147, 1, &header), KSGR::KSDdsStatus::Truncated);
  EXPECT_EQ(KSGR::KSReadDdsHeader(dx10.data(), 127, 1, &header), KSGR::KSDdsStatus::Truncated);
  // DX10 only counts with the FourCC flag alone.
  const Bytes notDx10 = MakeDds(Spec(4, 4, 1, 5, "DX10"), {});
  ASSERT_EQ(KSGR::KSReadDdsHeader(notDx10.data(), notDx10.size(), 1, &header), KSGR::KSDdsStatus::Ok);
  EXPECT_EQ(header.dataOffset, 128u);
}

TEST_F(TpfBuilderTest, AZeroMipCountIsReportedAndReadAsOne) {
  const Bytes pack = OneEntryPack(Spec(4, 4, 0), Pattern(16), 26);
  DebugCapture debug;
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  ASSERT_TRUE(builder.Build(device));
  EXPECT_EQ(builder.GetTexture()->GetDesc().mipLevels, 1u);
  EXPECT_EQ(debug.text, "Error: Texture with dwMipMapCount==0 , assume dwMipMapCount=1\n");
}

TEST_F(TpfBuilderTest, Dx10ImagesStartTheirPixelsAfterTheExtendedHeader) {
  const Bytes pixels = Pattern(16, 77);
  const Bytes pack = OneEntryPack(Spec(4, 4, 1, 4, "DX10"), pixels, 26);
  KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
  ASSERT_TRUE(builder.Build(device));
  EXPECT_EQ(TexelsOf(builder, 0), pixels);
}

// A pack of one entry of 16x16 R8 with 2 mips, in each storage form.
Bytes PlainDds() { return MakeDds(Spec(16, 16, 2), Pattern(256 + 64, 5)); }

Bytes CompressedPack(const Bytes& entryData) {
  TpfEntrySpec entry;
  entry.formatCode = 26;
  entry.data = entryData;
  TpfSpec spec;
  spec.flags = KSGR::KS_TPF_FLAG_COMPRESSED;
  spec.codecHeader = DeflateCodecHeader();
  spec.entries.push_back(entry);
  return MakeTpf(spec);
}

Bytes DcxPack(const Bytes& container) {
  TpfEntrySpec entry;
  entry.formatCode = 26;
  entry.flags = KSGR::KS_TPF_ENTRY_FLAG_DCX;
  entry.data = container;
  TpfSpec spec;
  spec.entries.push_back(entry);
  return MakeTpf(spec);
}

TEST_F(TpfBuilderTest, CompressedPacksAndDcxEntriesRoundTrip) {
  const Bytes dds = PlainDds();
  const size_t baseline = allocators.objects.liveBlocks;
  for (const Bytes& pack : {CompressedPack(CompressForPack(dds)), DcxPack(MakeDcx(dds))}) {
    KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
    ASSERT_TRUE(builder.Build(device));
    EXPECT_EQ(TexelsOf(builder, 0), Bytes(dds.begin() + 128, dds.begin() + 128 + 256));
    EXPECT_EQ(TexelsOf(builder, 1), Bytes(dds.end() - 64, dds.end()));
  }
  // Decoded images and the pack decompressor went back to the allocator.
  EXPECT_EQ(allocators.objects.liveBlocks, baseline);
}

TEST_F(TpfBuilderTest, DamagedCompressedEntriesFailTheBuild) {
  const Bytes dds = PlainDds();
  const Bytes packed = CompressForPack(dds);
  Bytes corrupt = packed;
  corrupt[12] ^= 0x5A;
  Bytes declaresMore = packed;
  PutLE32(declaresMore, 0, uint32_t(dds.size() + 10));
  Bytes huge = packed;
  PutLE32(huge, 0, 0xFFFFFFF0u);
  const Bytes dcx = MakeDcx(dds);
  Bytes dcxCorrupt = dcx;
  dcxCorrupt[dcx.size() - 20] ^= 0xFF;
  const Bytes dcxShort(dcx.begin(), dcx.end() - 10);
  for (const Bytes& pack : {CompressedPack(Bytes(packed.begin(), packed.begin() + 7)), CompressedPack(corrupt),
                            CompressedPack(declaresMore), CompressedPack(huge), DcxPack(dcxCorrupt), DcxPack(dcxShort),
                            DcxPack(Bytes(8, 0))}) {
    KSGR::KSTextureBuilder_TPF builder(pack.data(), Size(pack));
    EXPECT_FALSE(builder.Build(device));
    EXPECT_EQ(builder.GetTexture(), nullptr);
  }
}

TEST_F(TpfBuilderTest, AnUnknownCodecDetachesThePack) {
  TpfSpec spec;
  spec.flags = KSGR::KS_TPF_FLAG_COMPRESSED;
  spec.codecHeader = Bytes(32, 0x11);
  TpfEntrySpec entry;
  entry.data = CompressForPack(PlainDds());
  spec.entries.push_back(entry);
  const Bytes pack = MakeTpf(spec);
  KSGR::KSTextureBuilder_TPF builder;
  EXPECT_FALSE(builder.Attach(pack.data(), Size(pack)));
  EXPECT_EQ(builder.GetTextureCount(), 0u);
  EXPECT_FALSE(builder.Build(device));
}

// Every prefix of a pack and every byte set to each of a few values: never a
// read outside the image, and a prefix never builds what the whole pack did.
TEST_F(TpfBuilderTest, TruncatedAndMutatedPacksNeverReadOutside) {
  TpfSpec spec;
  TpfEntrySpec first;
  first.formatCode = 26;
  first.extras = {TpfExtra{Bytes(3, 1)}};
  first.data = MakeDds(Spec(4, 4, 2), Pattern(20));
  TpfEntrySpec second = first;
  second.formatCode = 9;
  second.data = MakeDds(Spec(2, 1, 1, KSGR::KS_DDS_PIXEL_RGB), Pattern(8));
  spec.entries = {first, second};
  const Bytes pack = MakeTpf(spec);
  for (size_t length = 0; length < pack.size(); ++length) {
    // Copied so the sanitizer sees the end of the shorter image.
    const Bytes prefix(pack.begin(), pack.begin() + length);
    KSGR::KSTextureBuilder_TPF builder(prefix.data(), Size(prefix));
    builder.SetIndex(1);
    EXPECT_FALSE(builder.Build(device)) << length;
  }
  for (size_t at = 0; at < pack.size(); ++at) {
    for (const uint8_t value : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
      Bytes mutated = pack;
      mutated[at] = value;
      KSGR::KSTextureBuilder_TPF builder(mutated.data(), Size(mutated));
      for (uint32_t index = 0; index < 3; ++index) {
        builder.SetIndex(index);
        builder.Build(device);
        builder.Check(device);
        builder.GetName();
        builder.GetCubeEdgeSize();
      }
    }
  }
}

} // namespace

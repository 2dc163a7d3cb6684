// Tests of the shader-bundle file capsule: entries handed to the three
// program managers by extension, names that differ only in case, unknown
// and refused entries, truncated, empty and lying bundles, and the release
// of every record when the bundle goes.
#include "game/res/ShaderbndFileCap.h"

#include <string>
#include <vector>

#include "engine/kernel/allocator/KSNew.h"
#include "game/sys/MemoryDomain.h"
#include "tests/engine/io/archive/support/Bnd3ImageBuilder.h"
#include "tests/game/res/ShaderTestSupport.h"

namespace ShaderbndFileCapTest_test {
namespace {

using namespace NS_PYRN;
using Kind = ShaderbndFileCap::RecordKind;

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ShaderbndFileCapTest : public shader_test::ShaderGraphicsTest {
public:
  void TearDown() override {
    if (bundle) KSDeleteObject(bundle);
    ShaderGraphicsTest::TearDown();
  }
  ShaderbndFileCap* HandOver(const std::vector<uint8_t>& image) {
    if (!bundle) bundle = KSNewObject<ShaderbndFileCap>(g_MemoryDomainAllocator[MD_MAIN], nullptr);
    bundle->HandOver(image.data(), image.size());
    return bundle;
  }
  std::vector<uint32_t> Kinds() const {
    std::vector<uint32_t> kinds;
    for (int32_t i = 0; i < bundle->GetCount(); ++i)
      kinds.push_back(bundle->GetRecords()[i].kind);
    return kinds;
  }

  ShaderbndFileCap* bundle = nullptr;
};

TEST_F(ShaderbndFileCapTest, EntriesGoToTheirManagerByExtensionUnderTheirStem) {
  bnd3test::Bnd3ImageBuilder image;
  image.Add("N:\\shader\\PYRN_Water.vpo", Str(shader_test::VertexBlob("PYRN_Water")))
      .Add("shader/PYRN_Ghost.FPO", Str(shader_test::PixelBlob("PYRN_Ghost")))
      .Add("PYRN_Compute_SAO_Main.Cpo", Str(shader_test::ComputeBlob("PYRN_Compute_SAO_Main")))
      .Add("readme.txt", "text")
      .Add("PYRN_Other.vpo.bak", Str(shader_test::VertexBlob("PYRN_Other")))
      .Add("PYRN_Long.vpox", Str(shader_test::VertexBlob("PYRN_Long")));
  HandOver(image.Build());
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{Kind::kRecordVertex, Kind::kRecordFragment, Kind::kRecordCompute,
                                            Kind::kRecordNone, Kind::kRecordNone, Kind::kRecordNone}));
  VpoResCap* vertex = VpoMan::Find(u"pyrn_water");
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(static_cast<ResCap*>(vertex), bundle->GetRecords()[0].resource);
  EXPECT_NE(vertex->GetHandle(), 0u);
  ASSERT_NE(FpoMan::Find(u"PYRN_Ghost"), nullptr);
  ASSERT_NE(CpoMan::Find(u"PYRN_Compute_SAO_Main"), nullptr);
  EXPECT_EQ(VpoMan::Find(u"PYRN_Other"), nullptr);
  EXPECT_EQ(VpoMan::Find(u"PYRN_Long"), nullptr);
  EXPECT_EQ(VpoMan::Find(u"readme"), nullptr);

  KSDeleteObject(std::exchange(bundle, nullptr));
  EXPECT_EQ(VpoMan::Find(u"PYRN_Water"), nullptr) << "the bundle held the only reference";
  EXPECT_EQ(FpoMan::Find(u"PYRN_Ghost"), nullptr);
  EXPECT_EQ(CpoMan::Find(u"PYRN_Compute_SAO_Main"), nullptr);
}

TEST_F(ShaderbndFileCapTest, NamesDifferingOnlyInCaseShareOneProgramReleasedOncePerRecord) {
  bnd3test::Bnd3ImageBuilder image;
  image.Add("PYRN_Fil_Quad.vpo", Str(shader_test::VertexBlob("first")))
      .Add("pyrn_fil_QUAD.VPO", Str(shader_test::VertexBlob("second")));
  HandOver(image.Build());
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{Kind::kRecordVertex, Kind::kRecordVertex}));
  EXPECT_EQ(bundle->GetRecords()[0].resource, bundle->GetRecords()[1].resource);
  VpoResCap* program = VpoMan::Find(u"PYRN_FIL_QUAD");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetRefCount(), 2);

  // Another owner's reference outlives the bundle.
  VpoMan::AddRef(program);
  KSDeleteObject(std::exchange(bundle, nullptr));
  EXPECT_EQ(VpoMan::Find(u"PYRN_Fil_Quad"), program);
  EXPECT_EQ(program->GetRefCount(), 1);
  VpoMan::Release(program);
  EXPECT_EQ(VpoMan::Find(u"PYRN_Fil_Quad"), nullptr);
}

TEST_F(ShaderbndFileCapTest, BytecodeTheDeviceRefusesGivesAProgramWithoutAShader) {
  bnd3test::Bnd3ImageBuilder image;
  image.Add("PYRN_Bad.vpo", "not a program").Add("PYRN_Empty.fpo", "");
  HandOver(image.Build());
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{Kind::kRecordVertex, Kind::kRecordFragment}));
  EXPECT_EQ(VpoMan::Find(u"PYRN_Bad")->GetHandle(), 0u);
  EXPECT_EQ(FpoMan::Find(u"PYRN_Empty")->GetHandle(), 0u);
}

TEST_F(ShaderbndFileCapTest, TruncatedEmptyAndLyingBundlesCreateNothingTheyCannotRead) {
  bnd3test::Bnd3ImageBuilder image;
  image.Add("PYRN_A.vpo", Str(shader_test::VertexBlob("PYRN_A")))
      .Add("PYRN_B.fpo", Str(shader_test::PixelBlob("PYRN_B")));
  const std::vector<uint8_t> whole = image.Build();
  const bnd3test::Bnd3Layout layout = image.GetLayout();

  HandOver({});
  EXPECT_EQ(bundle->GetCount(), 0);
  EXPECT_EQ(bundle->GetRecords(), nullptr);
  bundle->HandOver(nullptr, 100);
  EXPECT_EQ(bundle->GetCount(), 0);

  // Every cut: an image short of its table has no entries; one that ends in
  // an entry's data gives no program for that entry.
  const size_t end0 = layout.dataOffsets[0] + image.Entries()[0].data.size();
  const size_t end1 = layout.dataOffsets[1] + image.Entries()[1].data.size();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    HandOver(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    ASSERT_LE(bundle->GetCount(), 2) << cut;
    if (bundle->GetCount() == 2) {
      EXPECT_EQ(bundle->GetRecords()[0].kind == Kind::kRecordVertex, cut >= end0) << cut;
      EXPECT_EQ(bundle->GetRecords()[1].kind == Kind::kRecordFragment, cut >= end1) << cut;
    }
  }

  // Offsets and sizes that point past the image.
  std::vector<uint8_t> lying = whole;
  const size_t record = 32;
  bnd3test::Put32(lying, record + 4, 0xFFFFFFF0u);                 // entry 0: size
  bnd3test::Put32(lying, record + layout.stride + 8, 0xFFFFFF00u); // entry 1: offset
  HandOver(lying);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{Kind::kRecordNone, Kind::kRecordNone}));
  EXPECT_EQ(VpoMan::Find(u"PYRN_A"), nullptr);
}

TEST_F(ShaderbndFileCapTest, ASecondHandOverGivesTheFirstRecordsBack) {
  bnd3test::Bnd3ImageBuilder first;
  first.Add("PYRN_A.vpo", Str(shader_test::VertexBlob("PYRN_A")));
  HandOver(first.Build());
  bnd3test::Bnd3ImageBuilder second;
  second.Add("PYRN_B.cpo", Str(shader_test::ComputeBlob("PYRN_B")));
  HandOver(second.Build());
  EXPECT_EQ(VpoMan::Find(u"PYRN_A"), nullptr);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{Kind::kRecordCompute}));
}

} // namespace
} // namespace ShaderbndFileCapTest_test

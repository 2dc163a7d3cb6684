// The loading archive's id bookkeeping on its own: ids through the table and
// through the reserved array, and Reset, which forgets both, the declared id
// count and the archive's shared references.
#include <gtest/gtest.h>

#include "engine/runtime/stream/KSInputStreamReader.h"
#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/serialize/frame/KSArchive.h"
#include "tests/support/serialize/BinaryTestGraph.h"

namespace ksi_archive_test {

namespace {

using namespace sztest;

class KSIArchiveTest : public testing::TestWithParam<uint64_t> {
protected:
  void SetUp() override {
    serializer_ = KSSZ::KSCreateLoadSerializer(KSSZ::KS_SERIALIZE_FORMAT_BINARY, &reader_, KSGetRuntimeHeapAllocator());
    archive_ = static_cast<KSSZ::KSIArchive*>(serializer_->CreateArchive());
    // 0: ids go through the table; otherwise through an array of that many.
    if (GetParam() != 0) archive_->ReserveObjects(GetParam());
  }
  void TearDown() override {
    serializer_->DestroyArchive(archive_);
    KSSZ::KSDestroySerializer(serializer_);
  }

  // The input's length bounds the ids an array is made for.
  uint8_t input_[256] = {};
  KSIO::KSMemoryInputStream stream_{input_, sizeof input_};
  KSIO::KSInputStreamReader reader_{&stream_};
  KSSZ::KSSerializer* serializer_ = nullptr;
  KSSZ::KSIArchive* archive_ = nullptr;
};

TEST_P(KSIArchiveTest, ResetForgetsEveryIdAndTheDeclaredCount) {
  Note a, b, c;
  EXPECT_TRUE(archive_->RegisterObject(1, nullptr)) << "null is always accepted";
  EXPECT_TRUE(archive_->RegisterObject(1, &a));
  EXPECT_FALSE(archive_->RegisterObject(1, &b)) << "an id keeps its first object";
  EXPECT_EQ(archive_->FindObject(1), &a);
  EXPECT_EQ(archive_->FindObject(2), nullptr);

  archive_->Reset();
  EXPECT_EQ(archive_->FindObject(1), nullptr);
  EXPECT_TRUE(archive_->RegisterObject(1, &b));
  EXPECT_EQ(archive_->FindObject(1), &b);
  // No declared count any more: a far id goes into the table.
  EXPECT_TRUE(archive_->RegisterObject(40, &c));
  EXPECT_EQ(archive_->FindObject(40), &c);
  EXPECT_EQ(archive_->FindObject(1), &b);

  // A count declared afterwards makes a fresh array.
  archive_->Reset();
  archive_->ReserveObjects(4);
  EXPECT_EQ(archive_->FindObject(1), nullptr);
  EXPECT_TRUE(archive_->RegisterObject(3, &a));
  EXPECT_EQ(archive_->FindObject(3), &a);
}

TEST_P(KSIArchiveTest, ResetLetsGoOfTheArchivesSharedReferences) {
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSSharedPtr<Note> note(KSNewObject<Note>(heap));
  ASSERT_TRUE(archive_->RegisterObject(2, note.Get()));
  archive_->AttachShared(2, KSNewObject<KSSZ::detail::SharedHoldOf<Note>>(heap, note));
  EXPECT_NE(archive_->FindShared(2), nullptr);
  EXPECT_EQ(note.GetUseCount(), 2);
  archive_->Reset();
  EXPECT_EQ(archive_->FindShared(2), nullptr);
  EXPECT_EQ(note.GetUseCount(), 1) << "the member's reference stays";
}

INSTANTIATE_TEST_SUITE_P(TableAndArray, KSIArchiveTest, testing::Values(uint64_t{0}, uint64_t{8}),
                         [](const auto& p) { return p.param == 0 ? std::string("table") : std::string("array"); });

} // namespace

} // namespace ksi_archive_test

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/device/VirtualDiskFileOperator.h"
#include "tests/engine/io/IoTestSupport.h"

namespace virtual_disk_file_operator_test {

namespace {

using KSIO::KSFileOperator;
using KSIOD::VirtualDiskFileOperator;

struct OperatorDeleter {
  void operator()(KSFileOperator* op) const { KSIO::KSDestroyFileOperator(op); }
};
using OperatorPtr = std::unique_ptr<KSFileOperator, OperatorDeleter>;

class VirtualDiskFileOperatorTest : public iotest::IoTest {
protected:
  void SetUp() override {
    IoTest::SetUp();
    MakeFile("t", "0123456789");
    KSTX::KSWString path(iotest::U16(Folder() + "t"), KSGetRuntimeHeapAllocator());
    target_.reset(KSIO::KSFileSystem::GetDefaultDevice()->CreateOperator(path, u"", nullptr, nullptr, false));
    ASSERT_TRUE(target_ && target_->Open(KSIO::KS_FILE_OPEN_READ | KSIO::KS_FILE_OPEN_WRITE));
  }
  void TearDown() override {
    target_.reset();
    IoTest::TearDown();
  }
  OperatorPtr target_;
};

TEST_F(VirtualDiskFileOperatorTest, ViewsShareTheTargetsHandleAndPosition) {
  OperatorPtr first(target_->Clone());
  OperatorPtr second(first->Clone());
  ASSERT_NE(dynamic_cast<VirtualDiskFileOperator*>(second.get()), nullptr);
  // A view of a view views the target itself.
  EXPECT_EQ(static_cast<VirtualDiskFileOperator*>(second.get())->GetTarget(), target_.get());
  EXPECT_TRUE(first->IsOpen());
  ASSERT_TRUE(first->Seek(true, 6, KSIO::KS_SEEK_BEGIN));
  char bytes[3] = {};
  EXPECT_EQ(second->Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "67");
  EXPECT_EQ(target_->Tell(), 8u);
  // Closing a view leaves the target open.
  EXPECT_TRUE(first->Close());
  EXPECT_TRUE(target_->IsOpen());
  EXPECT_EQ(first->Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "89");
  EXPECT_TRUE(first->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_FALSE(first->Flush());
  EXPECT_EQ(first->GetStatus(), KSIO::KS_IO_UNSUPPORTED);
}

TEST_F(VirtualDiskFileOperatorTest, WritesReachTheTarget) {
  OperatorPtr view(target_->Clone());
  ASSERT_TRUE(view->Seek(false, 0, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(view->WriteAsync("AB", 2));
  uint64_t pending = 1;
  ASSERT_TRUE(view->WaitAsync(&pending, nullptr));
  EXPECT_EQ(view->Write("C", 1), 1);
  target_->Close();
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "t"), "ABC3456789");
  EXPECT_FALSE(view->IsOpen());
}

TEST(VirtualDiskFileOperatorEmptyTest, AViewWithoutATargetIsInert) {
  KSTX::KSWString path(u"x", KSGetRuntimeHeapAllocator());
  VirtualDiskFileOperator view(nullptr, path, nullptr, nullptr, nullptr);
  char byte = 0;
  EXPECT_TRUE(view.IsEOF());
  EXPECT_EQ(view.Read(&byte, 1), 0);
  EXPECT_FALSE(view.Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_FALSE(view.Close());
  EXPECT_FALSE(view.IsOpen());
  EXPECT_FALSE(view.Exists());
  EXPECT_EQ(view.GetSize(), 0u);
  EXPECT_FALSE(view.SetPath(path, false, false));
  KSIO::KSFileEnumerator enumerator;
  view.CreateEnumerator(enumerator);
  EXPECT_FALSE(enumerator.Next(path));
}

} // namespace

} // namespace virtual_disk_file_operator_test

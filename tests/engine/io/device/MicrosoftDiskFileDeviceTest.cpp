#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/device/MicrosoftDiskFileDevice.h"
#include "engine/io/device/MicrosoftDiskFileOperator.h"
#include "engine/io/file/KSFileInputStream.h"
#include "engine/io/file/KSFileOutputStream.h"
#include "tests/engine/io/IoTestSupport.h"
#include "tests/support/ScopedPanicMode.h"

namespace microsoft_disk_file_device_test {

namespace {

using KSIO::KSFile;
using KSIO::KSFileOperator;
using KSIO::KSFileSystem;
using KSIOD::MicrosoftDiskFileDevice;
using KSIOD::MicrosoftDiskFileOperator;

struct OperatorDeleter {
  void operator()(KSFileOperator* op) const { KSIO::KSDestroyFileOperator(op); }
};
using OperatorPtr = std::unique_ptr<KSFileOperator, OperatorDeleter>;

class MicrosoftDiskFileDeviceTest : public iotest::IoTest {
protected:
  // An operator of the default disk device on a path of the test's folder.
  OperatorPtr Operator(const std::string& relative) {
    KSTX::KSWString path(iotest::U16(Folder() + relative), KSGetRuntimeHeapAllocator());
    return OperatorPtr(KSFileSystem::GetDefaultDevice()->CreateOperator(path, u"", nullptr, nullptr, false));
  }
  MicrosoftDiskFileOperator* Disk(const OperatorPtr& op) { return static_cast<MicrosoftDiskFileOperator*>(op.get()); }

  static bool Native(std::u16string& path) {
    KSTX::KSWString text(path, KSGetRuntimeHeapAllocator());
    const bool result = MicrosoftDiskFileDevice::ToNativePath(text);
    path.assign(text.data(), text.size());
    return result;
  }
};

TEST_F(MicrosoftDiskFileDeviceTest, TurnsEnginePathsIntoNativePaths) {
  std::string program;
  ASSERT_TRUE(platform::os::GetProgramFolder(program));
  std::string working;
  ASSERT_TRUE(platform::os::GetWorkingDirectory(working));
  if (working != "/") working += '/';
  const std::u16string title = iotest::U16(program);
  const std::u16string temp = Folder16() + u"tmp/";
  const std::u16string cwd = iotest::U16(working);

  const std::pair<std::u16string, std::u16string> served[] = {
      {u"title:/a/b.txt", title + u"a/b.txt"},
      {u"title:\\a\\b.txt", title + u"a/b.txt"},
      {u"install:/x", title + u"x"},
      {u"temp:/x", temp + u"x"},
      {u"title:/", title},
      {u"title:/a/./c/../b", title + u"a/b"},
      {u"rel\\dir\\f", cwd + u"rel/dir/f"},
      {u"/abs//x/./y/../z", u"/abs/x/z"},
      {u"/../..", u"/"},
      {u"/tmp/a:b/c", u"/tmp/a:b/c"},
      {u"x/y:z", cwd + u"x/y:z"},
      {u"/dir/", u"/dir/"},
  };
  for (const auto& [engine, native] : served) {
    std::u16string path = engine;
    EXPECT_TRUE(Native(path)) << iotest::U8(engine);
    EXPECT_EQ(path, native) << iotest::U8(engine);
  }

  const std::u16string refused[] = {
      u"debug:/x",
      u"chr:/x",
      u"e:/x", // no drive letters here
      u"title:x",
      u"title:",
      u"chr:c0000",
      u"title:/../x",
      u"temp:/a/../../x",
      u"",
      u"a:b/c",
      std::u16string(u"/tmp/a\0b", 8),
      std::u16string(u"/tmp/\xD800x", 7),
      std::u16string(u"/tmp/x\xDC00", 7),
      u"/" + std::u16string(KSIOD::kMaxNativePathLength, u'a'),
  };
  for (const std::u16string& engine : refused) {
    std::u16string path = engine;
    EXPECT_FALSE(Native(path)) << engine.size();
    EXPECT_EQ(path, engine);
  }
  std::u16string longest = u"/" + std::u16string(KSIOD::kMaxNativePathLength - 1, u'a');
  EXPECT_TRUE(Native(longest));
}

TEST_F(MicrosoftDiskFileDeviceTest, KeepsEveryWriteInsideTheMountsFolder) {
  // The temporary mount is the test's tmp/ folder; none of these may create
  // anything, anywhere.
  const char16_t* escapes[] = {u"temp:/../escaped", u"temp:/sub/../../escaped", u"temp:\\..\\escaped"};
  for (const char16_t* path : escapes) {
    KSFile file(path, nullptr);
    EXPECT_EQ(file.GetActiveOperator(), nullptr);
    KSIO::KSFileOutputStream out(&file, false, false, false, false);
    EXPECT_EQ(out.Write("x", 1), 0u);
  }
  EXPECT_FALSE(iotest::HostExists(Folder() + "escaped"));
  KSFile inside(u"temp:/kept", nullptr);
  KSIO::KSFileOutputStream out(&inside, false, false, false, false);
  EXPECT_EQ(out.Write("x", 1), 1u);
  out.Close();
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "tmp/kept"), "x");
}

TEST_F(MicrosoftDiskFileDeviceTest, RefusesPathsTheHostCannotNameExactly) {
  MakeFile("a", "a");
  // A lone surrogate would otherwise turn into a replacement character or
  // be dropped, naming another file.
  const std::u16string paths[] = {Folder16() + std::u16string(u"a\xD800", 2),
                                  Folder16() + std::u16string(u"\xDC00"
                                                              u"a",
                                                              2),
                                  Folder16() + std::u16string(300, u'x')};
  for (const std::u16string& path : paths) {
    KSFile file(path.c_str(), path.size(), nullptr, false, false);
    EXPECT_EQ(file.GetActiveOperator(), nullptr);
    EXPECT_FALSE(file.Exists());
  }
}

TEST_F(MicrosoftDiskFileDeviceTest, ReadsToTheEndAndReportsIt) {
  MakeFile("ten", "0123456789");
  OperatorPtr op = Operator("ten");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  char bytes[16] = {};
  EXPECT_EQ(op->Read(bytes, 0), 0);
  EXPECT_EQ(op->Read(bytes, 4), 4);
  EXPECT_FALSE(op->IsEOF());
  EXPECT_EQ(op->GetRemaining(), 6u);
  // A short read that reaches the end sets the end; the next read gives -1
  // with success.
  EXPECT_EQ(op->Read(bytes, 16), 6);
  EXPECT_TRUE(op->IsEOF());
  EXPECT_EQ(op->GetRemaining(), 0u);
  EXPECT_EQ(op->Read(bytes, 1), -1);
  EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_OK);
  EXPECT_TRUE(op->Close());
  EXPECT_EQ(op->Read(bytes, 1), -1);
  EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_BUSY);
}

TEST_F(MicrosoftDiskFileDeviceTest, SeeksWithinTheirLimits) {
  MakeFile("ten", "0123456789");
  OperatorPtr op = Operator("ten");
  EXPECT_FALSE(op->Seek(true, 0, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  struct Case {
    bool clamp;
    int64_t offset;
    int32_t origin;
    uint64_t position;
    bool end;
  };
  const Case cases[] = {
      {true, 100, KSIO::KS_SEEK_BEGIN, 10, true},
      {false, 100, KSIO::KS_SEEK_BEGIN, 100, true},
      {false, int64_t{1} << 40, KSIO::KS_SEEK_BEGIN, 0x7FFFFFFF, true},
      {true, -5, KSIO::KS_SEEK_BEGIN, 0, false},
      {true, 3, KSIO::KS_SEEK_END, 10, true},
      {false, 3, KSIO::KS_SEEK_END, 13, true},
      {true, -3, KSIO::KS_SEEK_END, 7, false},
      {true, -30, KSIO::KS_SEEK_END, 0, false},
      {true, 4, KSIO::KS_SEEK_BEGIN, 4, false},
      {true, 2, KSIO::KS_SEEK_CURRENT, 6, false},
      {true, -100, KSIO::KS_SEEK_CURRENT, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(op->Seek(c.clamp, c.offset, c.origin));
    EXPECT_EQ(op->Tell(), c.position) << c.offset;
    EXPECT_EQ(op->IsEOF(), c.end) << c.offset;
  }
  EXPECT_FALSE(op->Seek(true, 0, 7));
  ASSERT_TRUE(op->Seek(true, -3, KSIO::KS_SEEK_END));
  char bytes[4] = {};
  EXPECT_EQ(op->Read(bytes, 3), 3);
  EXPECT_STREQ(bytes, "789");
}

TEST_F(MicrosoftDiskFileDeviceTest, WritingKeepsTheFileAndAppendStartsAtItsEnd) {
  MakeFile("w", "abcdef");
  OperatorPtr op = Operator("w");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_WRITE));
  EXPECT_EQ(op->Tell(), 0u);
  EXPECT_EQ(op->Write("XY", 2), 2);
  ASSERT_TRUE(op->Close());
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "w"), "XYcdef");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_WRITE | KSIO::KS_FILE_OPEN_APPEND));
  EXPECT_EQ(op->Tell(), 6u);
  EXPECT_EQ(op->Write("!", 1), 1);
  // The size on record follows the writes.
  EXPECT_EQ(op->GetSize(), 7u);
  ASSERT_TRUE(op->Close());
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "w"), "XYcdef!");
  // Writing creates a missing file.
  OperatorPtr created = Operator("created");
  ASSERT_TRUE(created->Open(KSIO::KS_FILE_OPEN_WRITE));
  EXPECT_EQ(created->Write("c", 1), 1);
  created->Close();
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "created"), "c");
}

TEST_F(MicrosoftDiskFileDeviceTest, OpeningForWritingAfterSetReadOnlyFails) {
  MakeFile("ro", "r");
  OperatorPtr op = Operator("ro");
  EXPECT_TRUE(op->SetReadOnly(true));
  EXPECT_FALSE(op->IsWritable());
  EXPECT_FALSE(op->Open(KSIO::KS_FILE_OPEN_WRITE));
  EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_READ_ONLY);
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_FALSE(op->SetReadOnly(true));
  EXPECT_TRUE(op->SetReadOnly(false));
}

TEST_F(MicrosoftDiskFileDeviceTest, AsynchronousReadsCompleteAtOnce) {
  MakeFile("async", "abcdefgh");
  OperatorPtr op = Operator("async");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ | KSIO::KS_FILE_OPEN_ASYNC));
  char bytes[8] = {};
  ASSERT_TRUE(op->ReadAsync(bytes, 5));
  uint64_t pending = 99;
  uint64_t transferred = 99;
  ASSERT_TRUE(op->WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 5u);
  EXPECT_EQ(std::string(bytes, 5), "abcde");
  EXPECT_EQ(op->Tell(), 5u);
  ASSERT_TRUE(op->ReadAsync(bytes, 8));
  ASSERT_TRUE(op->WaitAsync(&pending, nullptr));
  ASSERT_TRUE(op->WaitAsync(&pending, &transferred));
  EXPECT_EQ(transferred, 3u);
  op->Close();

  // Without the asynchronous mode the read completes all the same, moves
  // the position the synchronous reads use, and the poll reports nothing.
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  ASSERT_TRUE(op->Seek(true, 2, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(op->ReadAsync(bytes, 2));
  ASSERT_TRUE(op->WaitAsync(&pending, &transferred));
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(std::string(bytes, 2), "cd");
  EXPECT_EQ(op->Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "ef");
  op->Close();
  EXPECT_FALSE(op->ReadAsync(bytes, 1));
  EXPECT_EQ(op->GetStatus(), KSIO::KS_IO_BUSY);
}

TEST_F(MicrosoftDiskFileDeviceTest, AsynchronousWritesGoWhereThePositionSays) {
  OperatorPtr op = Operator("aw");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_WRITE | KSIO::KS_FILE_OPEN_ASYNC));
  ASSERT_TRUE(op->Seek(false, 4, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(op->WriteAsync("tail", 4));
  uint64_t pending = 1;
  uint64_t transferred = 0;
  ASSERT_TRUE(op->WaitAsync(&pending, &transferred));
  EXPECT_EQ(transferred, 4u);
  ASSERT_TRUE(op->Seek(false, 0, KSIO::KS_SEEK_BEGIN));
  ASSERT_TRUE(op->WriteAsync("head", 4));
  // Truncation is skipped in the asynchronous mode.
  op->Truncate();
  op->Close();
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "aw"), "headtail");
}

TEST_F(MicrosoftDiskFileDeviceTest, TellsMissingFilesFromFailures) {
  MakeFile("file", "f");
  OperatorPtr missing = Operator("missing");
  EXPECT_FALSE(missing->Exists());
  EXPECT_EQ(missing->GetStatus(), KSIO::KS_IO_OK);
  EXPECT_FALSE(missing->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_EQ(missing->GetStatus(), KSIO::KS_IO_NOT_OPEN);
  EXPECT_EQ(missing->GetSize(), 0u);
  EXPECT_FALSE(missing->GetLastWriteTime().IsSet());
  // A file used as a folder is missing too.
  OperatorPtr below = Operator("file/below");
  EXPECT_FALSE(below->Exists());
  EXPECT_EQ(below->GetStatus(), KSIO::KS_IO_OK);
  OperatorPtr file = Operator("file");
  EXPECT_TRUE(file->Exists());
  EXPECT_TRUE(file->IsFile());
  const KSDateTime written = file->GetLastWriteTime();
  EXPECT_TRUE(written.IsSet());
  EXPECT_GE(written.GetYear(), 2020);
}

TEST_F(MicrosoftDiskFileDeviceTest, ListsAFolderWithoutDotEntries) {
  MakeFolder("list");
  MakeFolder("list/sub");
  MakeFile("list/b.txt", "b");
  MakeFile("list/A.txt", "a");
  MakeFile("list/c", "c");
  OperatorPtr folder = Operator("list");
  KSIO::KSFileEnumerator enumerator;
  folder->CreateEnumerator(enumerator);
  KSUT::KSVector<KSTX::KSWString> paths(KSGetRuntimeHeapAllocator());
  EXPECT_TRUE(enumerator.CollectAll(paths));
  const std::u16string base = Folder16() + u"list/";
  ASSERT_EQ(paths.size(), 4u);
  const auto text = [](const KSTX::KSWString& path) { return std::u16string(path.data(), path.size()); };
  EXPECT_EQ(text(paths[0]), base + u"A.txt");
  EXPECT_EQ(text(paths[1]), base + u"b.txt");
  EXPECT_EQ(text(paths[2]), base + u"c");
  EXPECT_EQ(text(paths[3]), base + u"sub\\");
  // The listed folder path opens as a folder again.
  KSFile sub(paths[3].c_str(), nullptr);
  EXPECT_TRUE(sub.IsDirectory());

  MakeFolder("empty");
  KSIO::KSFileEnumerator none;
  Operator("empty")->CreateEnumerator(none);
  KSTX::KSWString path(u"unchanged", KSGetRuntimeHeapAllocator());
  EXPECT_FALSE(none.Next(path));
  EXPECT_TRUE(path.empty());
  KSIO::KSFileEnumerator gone;
  Operator("gone")->CreateEnumerator(gone);
  EXPECT_FALSE(gone.Next(path));
}

TEST_F(MicrosoftDiskFileDeviceTest, CreatesFoldersOnlyWhereNothingElseIs) {
  MakeFile("file", "f");
  MakeFolder("there");
  const std::pair<const char*, int32_t> cases[] = {
      {"there", KSIO::KS_IO_OK},
      {"new", KSIO::KS_IO_OK},
      {"file", KSIO::KS_IO_NOT_A_FOLDER},
      {"missing/new", KSIO::KS_IO_NOT_OPEN},
  };
  for (const auto& [relative, status] : cases) {
    OperatorPtr op = Operator(relative);
    EXPECT_EQ(op->CreateDirectory(), status == KSIO::KS_IO_OK) << relative;
    EXPECT_EQ(op->GetStatus(), status) << relative;
  }
  EXPECT_TRUE(Operator("new")->IsDirectory());
}

TEST_F(MicrosoftDiskFileDeviceTest, DeletesFilesAndEmptyFolders) {
  MakeFolder("full");
  MakeFile("full/x", "x");
  MakeFolder("empty");
  OperatorPtr full = Operator("full");
  EXPECT_FALSE(full->Delete());
  EXPECT_EQ(full->GetStatus(), KSIO::KS_IO_FOLDER_NOT_EMPTY);
  OperatorPtr file = Operator("full/x");
  ASSERT_TRUE(file->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_TRUE(file->Delete());
  EXPECT_FALSE(file->IsOpen());
  EXPECT_TRUE(Operator("empty")->Delete());
  EXPECT_TRUE(full->Delete());
  EXPECT_FALSE(iotest::HostExists(Folder() + "full"));
}

TEST_F(MicrosoftDiskFileDeviceTest, RenamesOnlyToAFreeNameInTheSameFolder) {
  MakeFile("from", "from");
  MakeFile("taken", "taken");
  MakeFolder("sub");
  OperatorPtr op = Operator("from");
  for (const char16_t* name : {u"taken", u"../x", u"sub/x", u"sub\\x", u"..", u".", u""}) {
    EXPECT_FALSE(op->Rename(name)) << std::u16string_view(name).size();
    EXPECT_TRUE(iotest::HostExists(Folder() + "from"));
  }
  EXPECT_FALSE(op->Rename(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "taken"), "taken");
  ASSERT_TRUE(op->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_FALSE(op->Rename(u"free"));
  op->Close();
  EXPECT_TRUE(op->Rename(u"free"));
  EXPECT_EQ(std::u16string(op->GetPathText()), Folder16() + u"free");
  EXPECT_EQ(iotest::ReadHostFile(Folder() + "free"), "from");
}

TEST_F(MicrosoftDiskFileDeviceTest, ClosingOneSharerOfAHandleLeavesItOpenForTheOther) {
  MakeFile("shared", "abcdef");
  OperatorPtr first = Operator("shared");
  OperatorPtr second = Operator("shared");
  ASSERT_TRUE(first->Open(KSIO::KS_FILE_OPEN_READ));
  ASSERT_TRUE(Disk(second)->CopyStateFrom(*Disk(first)));
  EXPECT_FALSE(Disk(second)->CopyStateFrom(*Disk(first)));
  char bytes[3] = {};
  EXPECT_EQ(first->Read(bytes, 2), 2);
  EXPECT_TRUE(first->Close());
  EXPECT_TRUE(first->Close());
  // The handle and its position are the other operator's still.
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(second->Read(bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "cd");
  EXPECT_TRUE(second->Close());
  EXPECT_TRUE(second->Close());
  // Handles opened afterwards are not disturbed by the closes above.
  OperatorPtr third = Operator("shared");
  ASSERT_TRUE(third->Open(KSIO::KS_FILE_OPEN_READ));
  first.reset();
  second.reset();
  EXPECT_EQ(third->Read(bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "abc");
}

TEST_F(MicrosoftDiskFileDeviceTest, AnExclusiveOpenSharesWithNobody) {
  MakeFile("x", "x");
  OperatorPtr reader = Operator("x");
  OperatorPtr exclusive = Operator("x");
  ASSERT_TRUE(reader->Open(KSIO::KS_FILE_OPEN_READ));
  EXPECT_FALSE(exclusive->Open(KSIO::KS_FILE_OPEN_WRITE | KSIO::KS_FILE_OPEN_EXCLUSIVE));
  EXPECT_EQ(exclusive->GetStatus(), KSIO::KS_IO_ERROR);
  reader->Close();
  ASSERT_TRUE(exclusive->Open(KSIO::KS_FILE_OPEN_WRITE | KSIO::KS_FILE_OPEN_EXCLUSIVE));
  EXPECT_FALSE(reader->Open(KSIO::KS_FILE_OPEN_READ));
  exclusive->Close();
  EXPECT_TRUE(reader->Open(KSIO::KS_FILE_OPEN_READ));
}

TEST_F(MicrosoftDiskFileDeviceTest, AFullDeviceReportsAShortWrite) {
  if (!iotest::HostExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  KSFile file(u"/dev/full", nullptr);
  KSIO::KSFileOutputStream out(&file, false, false, false, false);
  ASSERT_TRUE(out.IsOpen());
  EXPECT_EQ(out.Write("data", 4), 0u);
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  EXPECT_FALSE(out.WriteAsync("data", 4));
  EXPECT_EQ(out.GetStatus(), KSIO::KS_IO_SHORT_WRITE);
  out.SetTruncateOnClose(false);
}

TEST_F(MicrosoftDiskFileDeviceTest, ReportsTheMediaAndTheBlockSize) {
  MakeFile("m", "m");
  const std::u16string path = Folder16() + u"m";
  const int32_t media = KSFileSystem::GetMediaType(path.c_str(), false);
  EXPECT_TRUE(media == KSIO::KS_MEDIA_FIXED_DISK || media == KSIO::KS_MEDIA_OTHER);
  EXPECT_EQ(KSFileSystem::GetDefaultDevice()->GetMediaType(u"debug:/x", false), KSIO::KS_MEDIA_OTHER);
  const uint32_t sector = Operator("m")->GetSectorSize();
  EXPECT_GE(sector, 512u);
  EXPECT_EQ(sector & (sector - 1), 0u);
  EXPECT_GE(Operator("missing/deeper")->GetSectorSize(), 512u);
}

TEST_F(MicrosoftDiskFileDeviceTest, AnOperatorKeepsACountedDiskDeviceAlive) {
  MakeFile("tmp/in-temp", "t");
  KSIO::KSFileDevice* device = KSIOD::CreateMicrosoftDiskFileDevice();
  ASSERT_TRUE(KSFileSystem::Mount(u"temp", device, true));
  KSFile file(u"temp:/", nullptr);
  ASSERT_EQ(file.GetActiveOperator()->GetDevice(), device);
  EXPECT_EQ(device->GetReferenceCount(), 2);
  EXPECT_EQ(KSFileSystem::Unmount(u"temp"), nullptr);
  EXPECT_EQ(device->GetReferenceCount(), 1);
  // The device still answers for the file bound through it.
  KSIO::KSFileEnumerator enumerator;
  file.CreateEnumerator(enumerator);
  KSTX::KSWString path(KSGetRuntimeHeapAllocator());
  ASSERT_TRUE(enumerator.Next(path));
  EXPECT_EQ(std::u16string(path.data(), path.size()), Folder16() + u"tmp/in-temp");
  file.Close();
}

TEST_F(MicrosoftDiskFileDeviceTest, DestroyingANullDeviceStops) {
  EXPECT_EQ(PanicMessageOf([] { KSIOD::DestroyMicrosoftDiskFileDevice(nullptr); }), "Given FileDevice is NULL...");
}

} // namespace

} // namespace microsoft_disk_file_device_test

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/runtime/stdio/KSStdInputStreamImpl.h"
#include "engine/runtime/stdio/KSStdOutputStreamImpl.h"

namespace {

template <class Stream> void WriteWide(Stream* stream, const std::u16string& text) {
  EXPECT_EQ(stream->Write(text.data(), text.size() * 2), text.size() * 2);
}

TEST(StdOStreamAdapterTest, WideTextLeavesAsUTF8) {
  struct Case {
    const char* name;
    std::u16string first;
    std::u16string second;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii, two and three bytes", u"a\u00e9\u3042", u"", "a\xc3\xa9\xe3\x81\x82"},
      {"a surrogate pair is one character", u"\U0001F600", u"", "\xf0\x9f\x98\x80"},
      {"a pair split between writes", u"x\xD83D", u"\xDE00y", "x\xf0\x9f\x98\x80y"},
      {"a high surrogate without its partner", u"\xD83Dx", u"", "\xef\xbf\xbdx"},
      {"a low surrogate alone", u"\xDE00", u"z", "\xef\xbf\xbdz"},
      {"a zero unit is a character", std::u16string(u"a\0b", 3), u"", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    KSSYD::StdOStreamAdapter<char16_t> adapter(&out);
    WriteWide(&adapter, c.first);
    WriteWide(&adapter, c.second);
    EXPECT_EQ(out.str(), c.expected) << c.name;
  }
  std::ostringstream out;
  KSSYD::StdOStreamAdapter<char16_t> adapter(&out);
  const char16_t text[] = u"hello!";
  EXPECT_EQ(adapter.Write(text, 10), 10u);
  EXPECT_EQ(adapter.Write(text, 3), 3u); // the odd byte is dropped
  EXPECT_EQ(out.str(), "helloh");
}

TEST(StdOStreamAdapterTest, NarrowBytesPassUnchangedAndAsynchronousTransfersFail) {
  std::ostringstream out;
  KSSYD::StdOStreamAdapter<char> adapter(&out);
  EXPECT_EQ(adapter.Write("a\x82\xa0\n", 4), 4u);
  EXPECT_EQ(out.str(), "a\x82\xa0\n");
  EXPECT_EQ(adapter.GetWritableSize(), UINT64_MAX);
  EXPECT_EQ(adapter.GetStatus(), KSIO::KS_IO_OK);
  uint64_t pending;
  EXPECT_FALSE(adapter.WriteAsync("x", 1));
  EXPECT_EQ(adapter.GetStatus(), KSIO::KS_IO_UNSUPPORTED);
  adapter.SetStatus(0);
  EXPECT_FALSE(adapter.WaitAsync(&pending, nullptr));
  EXPECT_EQ(adapter.GetStatus(), KSIO::KS_IO_UNSUPPORTED);
}

TEST(KSStdOutputStreamTest, AcquireServesOneHolderAtATime) {
  std::ostringstream out;
  KSSY::KSStdOutputStreamImpl stream(out);
  KSIO::KSOutputStream* wide = stream.Acquire(-1, true);
  ASSERT_NE(wide, nullptr);
  KSIO::KSOutputStream* narrow = stream.Acquire(0, false); // re-entrant for the holder
  ASSERT_NE(narrow, nullptr);
  EXPECT_NE(narrow, wide);

  std::atomic<bool> refused{false};
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    refused = stream.Acquire(0, false) == nullptr;
    KSIO::KSOutputStream* waited = stream.Lock(-1, false);
    acquired = waited != nullptr;
    waited->Write("B", 1);
    stream.Unlock();
  });
  while (!refused)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired);
  WriteWide(wide, u"A\u00e9");
  stream.Release();
  stream.Release();
  other.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(out.str(), "A\xc3\xa9"
                       "B");
}

TEST(KSStdOutputStreamTest, TheProcessStandardOutputReceivesUTF8) {
  KSSY::KSStdOutputStreamImpl stream(std::cout);
  testing::internal::CaptureStdout();
  KSIO::KSOutputStream* wide = stream.Acquire(-1, true);
  WriteWide(wide, u"\u3042\U0001F600\n");
  wide->Flush();
  stream.Release();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xe3\x81\x82\xf0\x9f\x98\x80\n");
}

TEST(StdIStreamAdapterTest, WideReadsDecodeUTF8AndReportTheEnd) {
  std::istringstream in("a\xc3\xa9\xf0\x9f\x98\x80\xff"
                        "b\xe3\x81"
                        "c");
  KSSYD::StdIStreamAdapter<char16_t> adapter(&in);
  char16_t units[8] = {};
  EXPECT_EQ(adapter.Read(units, 6), 6);
  EXPECT_EQ(std::u16string(units, 3), u"a\u00e9\xD83D");
  EXPECT_EQ(adapter.Read(units, 2), 2); // the low half waited for this read
  EXPECT_EQ(units[0], 0xDE00);
  EXPECT_EQ(adapter.Read(units, 16), 8);
  EXPECT_EQ(std::u16string(units, 4), u"\uFFFDb\uFFFDc");
  EXPECT_FALSE(adapter.CanRead());
  EXPECT_EQ(adapter.Read(units, 2), -1);
  EXPECT_EQ(adapter.Read(units, 1), 0);

  std::istringstream skip("\xe3\x81\x82xyz");
  KSSYD::StdIStreamAdapter<char16_t> skipper(&skip);
  EXPECT_EQ(skipper.Skip(4), 4u);
  EXPECT_EQ(skipper.Read(units, 4), 4);
  EXPECT_EQ(std::u16string(units, 2), u"yz");
  EXPECT_EQ(skipper.GetRemaining(), UINT64_MAX);
}

TEST(StdIStreamAdapterTest, NarrowReadsGiveWhatCameAndThenTheEnd) {
  std::istringstream in("abcde");
  KSSY::KSStdInputStreamImpl stream(in);
  KSIO::KSInputStream* narrow = stream.Acquire(0, false);
  ASSERT_NE(narrow, nullptr);
  char bytes[8];
  EXPECT_EQ(narrow->Skip(1), 1u);
  EXPECT_EQ(narrow->Read(bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "bcd");
  EXPECT_EQ(narrow->Read(bytes, 8), 1);
  EXPECT_EQ(bytes[0], 'e');
  EXPECT_EQ(narrow->Read(bytes, 8), -1);
  EXPECT_FALSE(narrow->ReadAsync(bytes, 1));
  EXPECT_EQ(narrow->GetStatus(), KSIO::KS_IO_UNSUPPORTED);
  stream.Release();
}

} // namespace

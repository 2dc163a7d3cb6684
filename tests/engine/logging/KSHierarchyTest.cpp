#include <gtest/gtest.h>

#include <string>

#include "engine/logging/KSSystemLog.h"
#include "engine/logging/appender/KSConsoleAppender.h"
#include "engine/logging/layout/KSSimpleLayout.h"
#include "engine/runtime/reflection/KSRuntimeClass.h"
#include "tests/engine/logging/LoggingTestSupport.h"

using namespace logtest;

namespace {

using KSHierarchyTest = LoggingTest;

std::u16string NameOf(KSLG::KSCategory* category) { return category ? Str(category->GetName()) : u"<null>"; }

TEST_F(KSHierarchyTest, NamesResolveToTheNearestAncestorWithACategory) {
  EXPECT_EQ(repository->GetCategory(u"KS.Ext.Network"), repository->GetRootCategory());
  repository->CreateCategory(u"KS.Ext");
  EXPECT_EQ(NameOf(repository->GetCategory(u"KS.Ext.Network")), u"KS.Ext");
  repository->CreateCategory(u"KS.Ext.Network");
  EXPECT_EQ(NameOf(repository->GetCategory(u"KS.Ext.Network")), u"KS.Ext.Network");
  EXPECT_EQ(NameOf(repository->GetCategory(u"KS.ExtA")), u"") << "components compare whole";
  EXPECT_EQ(NameOf(repository->FindCategory(u"KS.Ext.Net")), u"KS.Ext");
}

TEST_F(KSHierarchyTest, NodesOnTheWayHoldNoCategory) {
  repository->CreateCategory(u"net.tcp.send");
  for (const char16_t* name : {u"net", u"net.tcp", u"net.tcp.send", u".net"})
    EXPECT_TRUE(repository->ExistsCategory(name)) << std::string(name, name + 3);
  EXPECT_FALSE(repository->ExistsCategory(u"net.udp"));
  EXPECT_EQ(repository->GetCategory(u"net"), repository->GetRootCategory());
}

TEST_F(KSHierarchyTest, DotsInNames) {
  EXPECT_EQ(NameOf(repository->CreateCategory(u"..KS..Ext.")), u"KS.Ext");
  KSLG::KSCategory* tcp = repository->CreateCategory(u"net..tcp");
  EXPECT_EQ(NameOf(tcp), u"net.tcp");
  EXPECT_FALSE(repository->ExistsCategory(u"net..tcp"));
  EXPECT_EQ(repository->GetCategory(u"net..tcp"), repository->GetRootCategory());
  EXPECT_EQ(repository->GetCategory(u"net.tcp"), tcp);
  EXPECT_EQ(repository->GetCategory(u".net.tcp"), tcp);
  EXPECT_EQ(repository->GetCategory(u""), repository->GetRootCategory());
  EXPECT_EQ(repository->GetCategory(nullptr), repository->GetRootCategory());
  EXPECT_EQ(repository->CreateCategory(u""), repository->GetRootCategory());
}

TEST_F(KSHierarchyTest, CachedLookupsAreDroppedByPrefix) {
  auto* hierarchy = static_cast<KSLG::KSHierarchy*>(repository);
  repository->CreateCategory(u"net");
  KSLG::KSCategory* tcp = repository->CreateCategory(u"net.tcp");
  const char16_t* send = u"net.tcp.send";
  const char16_t* network = u"network";
  const char16_t* dotted = u".net.x";
  const char16_t* other = u"gfx";
  EXPECT_EQ(repository->GetCategoryCached(send), tcp);
  EXPECT_EQ(repository->GetCategoryCached(network), repository->GetRootCategory());
  EXPECT_EQ(NameOf(repository->GetCategoryCached(dotted)), u"net");
  repository->GetCategoryCached(other);
  EXPECT_EQ(hierarchy->GetCachedLookupCount(), 4u);

  repository->RemoveCategory(u"net");
  EXPECT_EQ(hierarchy->GetCachedLookupCount(), 1u) << "net.tcp.send, network and .net.x begin with net";
  EXPECT_EQ(repository->GetCategory(u"net.tcp"), tcp) << "net.tcp keeps its category";
  EXPECT_EQ(repository->GetCategory(u"net.udp"), repository->GetRootCategory());
  EXPECT_EQ(repository->GetCategoryCached(send), tcp);

  repository->CreateCategory(u"");
  EXPECT_EQ(hierarchy->GetCachedLookupCount(), 0u) << "every text begins with the empty text";
}

TEST_F(KSHierarchyTest, CacheIsKeyedByTheAddressOfTheText) {
  char16_t text[16] = u"a.b";
  repository->CreateCategory(u"a");
  KSLG::KSCategory* first = repository->GetCategoryCached(text);
  std::u16string(u"zzz").copy(text, 3);
  text[3] = 0;
  EXPECT_EQ(repository->GetCategoryCached(text), first);
}

TEST_F(KSHierarchyTest, DefaultAppenderAndLayout) {
  KSLG::KSAppender* fallback = repository->GetAppender(u"never.registered");
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback->GetRuntimeClass()->GetName(), "KSConsoleAppender");
  EXPECT_EQ(repository->GetAppender(nullptr), fallback);
  EXPECT_FALSE(repository->ExistsAppender(u"never.registered"));
  EXPECT_TRUE(repository->ExistsAppender(nullptr));
  EXPECT_EQ(&fallback->GetLayout(), repository->GetLayout(nullptr));
  EXPECT_STREQ(repository->GetLayout(u"none")->GetRuntimeClass()->GetName(), "KSSimpleLayout");
  // The root category writes to it from the start.
  KSLG::KSCategory* root = repository->GetRootCategory();
  EXPECT_EQ(root->GetAppenderCount(), 1u);
  EXPECT_EQ(*root->begin(), fallback);
}

TEST_F(KSHierarchyTest, AppendersAndLayoutsByName) {
  MemoryAppender* first = AddMemoryAppender(u"A", nullptr);
  MemoryAppender* second = KSNewObject<MemoryAppender>(Manager()->GetLoggingAllocator(), u"A");
  EXPECT_FALSE(repository->AddAppender(second));
  EXPECT_EQ(repository->GetAppender(u"A"), first);
  KSDeleteObject(second);
  EXPECT_FALSE(repository->AddAppender(nullptr));

  EXPECT_EQ(repository->CreateAppender("KSSimpleLayout", u"L"), nullptr);
  EXPECT_EQ(repository->CreateAppender("NoSuchClass", u"L"), nullptr);
  EXPECT_EQ(repository->CreateAppender(nullptr, u"L"), nullptr);
  EXPECT_EQ(repository->CreateAppender("KSAppender", u"L"), nullptr) << "no constructor";
  EXPECT_EQ(repository->CreateAppender("KSFileAppender", u"A"), first) << "a stored name wins";
  KSLG::KSAppender* file = repository->CreateAppender("KSFileAppender", u"F");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Str(file->GetName()), u"F");
  EXPECT_EQ(repository->GetAppender(u"F"), file);
  // Renaming does not disturb the table.
  file->SetName(u"G");
  EXPECT_EQ(repository->GetAppender(u"F"), file);

  KSLG::KSLayout* layout = repository->CreateLayout("KSPatternLayout", u"P");
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(repository->ExistsLayout(u"P"));
  EXPECT_EQ(repository->GetLayout(u"P"), layout);
  EXPECT_EQ(repository->CreateLayout("KSConsoleAppender", u"Q"), nullptr);
}

TEST_F(KSHierarchyTest, EventsWalkUpUntilATerminatingCategory) {
  MemoryAppender* tcpOut = AddMemoryAppender(u"tcp", u"net.tcp");
  MemoryAppender* netOut = AddMemoryAppender(u"net", u"net");
  MemoryAppender* rootOut = AddMemoryAppender(u"root", u"");
  std::vector<std::u16string> order;
  tcpOut->onAppend = [&](const KSLG::KSLogEvent&) { order.push_back(u"net.tcp"); };
  netOut->onAppend = [&](const KSLG::KSLogEvent&) { order.push_back(u"net"); };
  rootOut->onAppend = [&](const KSLG::KSLogEvent&) { order.push_back(u"root"); };

  KSLG::KSLogHandle handle(u"net.tcp.send");
  KSLG::Error(handle, u"one");
  EXPECT_EQ(order, (std::vector<std::u16string>{u"net.tcp", u"net", u"root"}));

  order.clear();
  repository->CreateCategory(u"net.tcp")->SetTerminating(true);
  KSLG::Error(handle, u"two");
  EXPECT_EQ(order, (std::vector<std::u16string>{u"net.tcp"}));

  // A terminating category stops the walk even when its level rejected the
  // event.
  order.clear();
  KSLG::KSCategory* tcp = repository->CreateCategory(u"net.tcp");
  tcp->SetLevel(KSLG::KS_LOG_LEVEL_FATAL);
  KSLG::KSLogEvent* event = MakeTestEvent(u"three", tcp);
  repository->CallAppenders(*event);
  KSLG::KSDestroyLogEvent(event);
  EXPECT_TRUE(order.empty());
}

TEST_F(KSHierarchyTest, EventsOfARemovedCategoryAreDropped) {
  MemoryAppender* rootOut = AddMemoryAppender(u"root", u"");
  AddMemoryAppender(u"net", u"net");
  KSLG::KSLogHandle handle(u"net");
  KSLG::KSLogEvent* event = KSLG::MakeErrorEvent(handle, u"late");
  ASSERT_NE(event, nullptr);
  repository->RemoveCategory(u"net");
  // A new category may take the removed one's address; the event must not
  // follow it.
  repository->CreateCategory(u"other")->AddAppender(u"net");
  Manager()->Log(event);
  EXPECT_EQ(rootOut->records.Count(), 0u);
  KSLG::Error(handle, u"now");
  EXPECT_EQ(rootOut->records.Messages(), std::vector<std::u16string>{u"now"});
}

TEST_F(KSHierarchyTest, RefusingAppenderIsDestroyedAndForgotten) {
  MemoryAppender* keep = AddMemoryAppender(u"keep", u"Game");
  MemoryAppender* refuse = AddMemoryAppender(u"refuse", u"Game");
  repository->CreateCategory(u"Game.Sub")->AddAppender(refuse);
  refuse->accept = false;
  repository->ActivateAppenders();
  EXPECT_FALSE(repository->ExistsAppender(u"refuse"));
  EXPECT_EQ(repository->CreateCategory(u"Game")->GetAppenderCount(), 1u);
  EXPECT_EQ(repository->CreateCategory(u"Game.Sub")->GetAppenderCount(), 0u);
  KSLG::KSLogHandle handle(u"Game.Sub");
  KSLG::Error(handle, u"after"); // the sanitizer build catches any use of the destroyed one
  EXPECT_EQ(keep->records.Count(), 1u);
}

TEST_F(KSHierarchyTest, OptionValue) {
  EXPECT_EQ(repository->GetOptionValue(), 4u);
  repository->SetOptionValue(9);
  EXPECT_EQ(repository->GetOptionValue(), 9u);
}

// ---------------------------------------------------------------------------
// Categories

using KSCategoryTest = LoggingTest;

TEST_F(KSCategoryTest, NewCategoryDefaults) {
  KSLG::KSCategory* category = repository->CreateCategory(u"fresh");
  EXPECT_EQ(category->GetLevel(), KSLG::KS_LOG_LEVEL_DEBUG);
  EXPECT_EQ(category->GetAppenderCount(), 0u);
  EXPECT_FALSE(category->IsTerminating());
  EXPECT_EQ(Str(repository->GetRootCategory()->GetName()), u"");
}

TEST_F(KSCategoryTest, LevelTest) {
  MemoryAppender* out = AddMemoryAppender(u"out", nullptr);
  KSLG::KSCategory* category = repository->CreateCategory(u"lv");
  category->AddAppender(out);
  category->SetTerminating(true);
  struct Case {
    KSLG::KSLogLevel categoryLevel;
    KSLG::KSLogLevel eventLevel;
    bool written;
  } cases[] = {{KSLG::KS_LOG_LEVEL_DEBUG, 200000001, true},
               {KSLG::KS_LOG_LEVEL_DEBUG, 200000000, false},
               {0, KSLG::KS_LOG_LEVEL_FATAL, false},
               {-7, KSLG::KS_LOG_LEVEL_FATAL, false},
               {1, 0, false},
               {1, -1, false},
               {KSLG::KS_LOG_LEVEL_FATAL, 2147483647, true},
               {2147483647, 2147483647, true},
               {-2147483647 - 1, -2147483647 - 1, false}};
  for (const Case& c : cases) {
    category->SetLevel(c.categoryLevel);
    const size_t before = out->records.Count();
    KSLG::KSLogEvent* event = MakeTestEvent(u"x", category, c.eventLevel);
    category->Append(*event);
    KSLG::KSDestroyLogEvent(event);
    EXPECT_EQ(out->records.Count() - before, c.written ? 1u : 0u) << c.categoryLevel << " " << c.eventLevel;
  }
}

TEST_F(KSCategoryTest, TerminatingWithoutAppendersUsesTheDefault) {
  KSLG::KSCategory* category = repository->CreateCategory(u"quiet");
  KSLG::KSLogEvent* event = MakeTestEvent(u"to the default", category);
  category->Append(*event);
  EXPECT_TRUE(debug.Pieces().empty()) << "not terminating: writes nothing itself";
  category->SetTerminating(true);
  category->Append(*event);
  ASSERT_EQ(debug.Pieces().size(), 1u);
  EXPECT_NE(debug.Pieces()[0].find("to the default"), std::string::npos);
  MemoryAppender* own = AddMemoryAppender(u"own", nullptr);
  category->AddAppender(own);
  category->Append(*event);
  EXPECT_EQ(debug.Pieces().size(), 1u);
  EXPECT_EQ(own->records.Count(), 1u);
  KSLG::KSDestroyLogEvent(event);
}

TEST_F(KSCategoryTest, AppenderSet) {
  MemoryAppender* out = AddMemoryAppender(u"out", nullptr);
  KSLG::KSCategory* category = repository->CreateCategory(u"set");
  EXPECT_TRUE(category->AddAppender(out).second);
  EXPECT_FALSE(category->AddAppender(out).second);
  EXPECT_FALSE(category->AddAppender(static_cast<KSLG::KSAppender*>(nullptr)).second);
  EXPECT_EQ(category->GetAppenderCount(), 1u);
  EXPECT_EQ(category->RemoveAppender(repository->GetAppender(nullptr)), 0u);
  EXPECT_EQ(category->RemoveAppender(u"out"), 1u);
  category->AddAppender(u"unknown");
  ASSERT_EQ(category->GetAppenderCount(), 1u);
  EXPECT_EQ(*category->begin(), repository->GetAppender(nullptr));
}

TEST_F(KSCategoryTest, OnlyLevelChangesAdvanceTheGeneration) {
  KSLG::KSCategory* category = repository->CreateCategory(u"gen");
  const uint32_t before = KSLG::KSLogConfigGeneration.load();
  category->SetTerminating(true);
  EXPECT_EQ(KSLG::KSLogConfigGeneration.load(), before);
  category->SetLevel(5);
  EXPECT_EQ(KSLG::KSLogConfigGeneration.load(), before + 2);
  EXPECT_EQ(KSLG::KSLogConfigGeneration.load() & 1u, 1u);
}

// ---------------------------------------------------------------------------
// Self-reports

struct Reports {
  std::vector<std::u16string> sources;
  std::vector<std::u16string> messages;
  static void Sink(const char16_t* source, const char16_t* message, void* context) {
    Reports* self = static_cast<Reports*>(context);
    self->sources.emplace_back(source);
    self->messages.emplace_back(message);
  }
};

TEST(KSSystemLogTest, LevelWordsAndReports) {
  KSLG::KSSetSystemLogLevel(0);
  EXPECT_FALSE(KSLG::KSSetSystemLogLevelByName(u"warn"));
  EXPECT_FALSE(KSLG::KSSetSystemLogLevelByName(u"Warn"));
  EXPECT_FALSE(KSLG::KSSetSystemLogLevelByName(u"WARNING"));
  EXPECT_FALSE(KSLG::KSSetSystemLogLevelByName(nullptr));
  EXPECT_EQ(KSLG::KSGetSystemLogLevel(), 0);
  EXPECT_TRUE(KSLG::KSSetSystemLogLevelByName(u"FATAL"));
  EXPECT_EQ(KSLG::KSGetSystemLogLevel(), 6);

  Reports reports;
  KSLG::KSSetSystemReportSink(&Reports::Sink, &reports);
  KSLG::KSReportSystemInfo(7, 0, u"ignored");
  KSLG::KSReportSystemInfo(5, 0, u"below");
  KSLG::KSReportSystemInfo(-3, 0, u"negative");
  KSLG::KSSetSystemLogLevel(4);
  KSLG::KSReportSystemInfo(5, 1, u"n=%d", 3);
  KSLG::KSReportSystemInfo(6, 99, u"unknown id");
  KSLG::KSSetSystemReportSink(nullptr, nullptr);
  KSLG::KSSetSystemLogLevel(0);

  ASSERT_EQ(reports.messages.size(), 3u);
  EXPECT_EQ(reports.sources[0], u"Core::Logging");
  EXPECT_EQ(reports.messages[0], u"7は不正な情報レベルです。");
  EXPECT_EQ(reports.sources[1], u"【Core::Logging SystemInfo:ERROR】Error_FailedConfigure");
  EXPECT_EQ(reports.messages[1], u"n=3");
  EXPECT_EQ(reports.sources[2], u"【Core::Logging SystemInfo:FATAL】");
}

} // namespace

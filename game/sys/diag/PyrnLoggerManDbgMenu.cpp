// This file implements the logger manager's debug page: the reload items, the
// category pages with their four lines, and the level and output-destination
// changes, which give a category its own setting and let its descendants
// inherit it.
#include "engine/logging/KSCategory.h"
#include "engine/logging/KSCategoryRepository.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/logging/KSLogManager.h"
#include "engine/logging/appender/KSAppender.h"
#include "game/debugmenu/DbgMenuBuilders.h"
#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuKyCbItem.h"
#include "game/debugmenu/callback/DbgMenuCbItems.h"
#include "game/sys/SystemDbgMenuNode.h"
#include "game/sys/diag/PyrnLoggerMan.h"

namespace NS_PYRN {

namespace {

using ReloadItem = DbgMenuKyCbItem<PyrnLoggerManImp, int32_t>;
using CategoryItem = DbgMenuKyCbItem<PyrnLoggerTreeNode, int32_t>;
using CategoryPageNode = DbgMenuKyCbExStaticLabelNode<PyrnLoggerTreeNode, int32_t>;

// A child's page is shown in its entry's place when opened, and whoever opens
// it owns it. The input operation has nowhere to hand a page to, so it builds
// none: building one there could only leak it.
class CategoryEntryItem final : public DbgMenuKyReplaceCbItem<PyrnLoggerTreeNode, int32_t> {
public:
  using DbgMenuKyReplaceCbItem::DbgMenuKyReplaceCbItem;
  void OnInput(DbgMenuCtrl&) override {}
};

constexpr const char16_t* kReloadLabels[] = {u"config:/log.properties", u"debug:/log.properties",
                                             u"/app_home/N:/PYRN/data/DVDROOT/log.properties"};
// NEVER comes after FATAL: stepping up from FATAL switches a category off.
constexpr KSLG::KSLogLevel kLevelSteps[] = {
    KSLG::KS_LOG_LEVEL_DEBUG, KSLG::KS_LOG_LEVEL_INFO,  KSLG::KS_LOG_LEVEL_NOTICE, KSLG::KS_LOG_LEVEL_WARN,
    KSLG::KS_LOG_LEVEL_ERROR, KSLG::KS_LOG_LEVEL_FATAL, KSLG::KS_LOG_LEVEL_NEVER};
constexpr const char16_t* kOutputDestinations[] = {u"TTY4", u"TTY5",  u"TTY6",  u"TTY7", u"TTY8",
                                                   u"TTY9", u"TTY10", u"TTY11", u"TTY12"};
constexpr const char16_t* kUnknown = u"(unknown) ?謎?";
constexpr const char16_t* kMystery = u"?(The mystery)謎?";

enum PageLine : int32_t { kLineName = 0, kLineInUse = 1, kLineLevel = 2, kLineOutput = 3 };

KSLG::KSCategoryRepository* Hierarchy() { return KSLG::KSLogManager::GetInstance()->GetCategoryRepository(); }

bool SameName(const KSTX::KSWString& a, const KSTX::KSWString& b) { return a == b; }

// 0 without a step; otherwise +step or -step.
int64_t StepOf(uint32_t input) {
  const bool up = (input & kDbgMenuInputStepUp) != 0;
  const bool down = (input & kDbgMenuInputStepDown) != 0;
  if (up == down) return 0;
  int64_t step = 1;
  if (input & kDbgMenuInputFast)
    step = ((input & kDbgMenuInputFactor100) ? 100 : 1) * ((input & kDbgMenuInputFactor10) ? 10 : 1);
  return up ? step : -step;
}

int32_t StepIndex(int32_t index, int64_t step, int32_t last) {
  const int64_t moved = static_cast<int64_t>(index) + step;
  return moved < 0 ? 0 : (moved > last ? last : static_cast<int32_t>(moved));
}

// Every category registered below the node goes, so that the descendants
// inherit the node's new setting; the node's own stays.
void RemoveDescendantCategories(KSLG::KSCategoryRepository* hierarchy, const PyrnLoggerTreeNode* node) {
  for (const PyrnLoggerTreeNode* child = node->firstChild; child; child = child->nextSibling) {
    hierarchy->RemoveCategory(GetLoggerCategoryFullName(child).c_str());
    RemoveDescendantCategories(hierarchy, child);
  }
}

void ChangeLevel(PyrnLoggerTreeNode* node, int64_t step) {
  KSLG::KSCategoryRepository* hierarchy = Hierarchy();
  if (!hierarchy || !step) return;
  const KSTX::KSWString name = GetLoggerCategoryFullName(node);
  KSLG::KSCategory* effective = hierarchy->GetCategory(name.c_str());
  int32_t index = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kLevelSteps)); ++i)
    if (kLevelSteps[i] == effective->GetLevel()) index = i;
  if (index < 0) return;
  const int32_t next = StepIndex(index, step, static_cast<int32_t>(std::size(kLevelSteps)) - 1);
  if (next == index) return;
  if (SameName(effective->GetName(), name)) {
    effective->SetLevel(kLevelSteps[next]);
  } else {
    KSLG::KSCategory* own = hierarchy->CreateCategory(name.c_str());
    own->SetLevel(kLevelSteps[next]);
    own->SetTerminating(true);
    for (KSLG::KSAppender* appender : *effective)
      own->AddAppender(appender);
  }
  RemoveDescendantCategories(hierarchy, node);
}

void ChangeOutput(PyrnLoggerTreeNode* node, int64_t step) {
  KSLG::KSCategoryRepository* hierarchy = Hierarchy();
  if (!hierarchy || !step) return;
  const KSTX::KSWString name = GetLoggerCategoryFullName(node);
  KSLG::KSCategory* effective = hierarchy->GetCategory(name.c_str());
  int32_t index = 0;
  if (effective->begin() != effective->end()) {
    const KSTX::KSWString& first = (*effective->begin())->GetName();
    index = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kOutputDestinations)); ++i)
      if (first == kOutputDestinations[i]) index = i;
    if (index < 0) return;
  }
  const int32_t next = StepIndex(index, step, static_cast<int32_t>(std::size(kOutputDestinations)) - 1);
  if (next == index) return;
  // The repository hands out a default appender for unknown names; a missing
  // destination must leave the category without one instead.
  const char16_t* destination = kOutputDestinations[next];
  KSLG::KSAppender* appender = hierarchy->ExistsAppender(destination) ? hierarchy->GetAppender(destination) : nullptr;
  if (SameName(effective->GetName(), name)) {
    effective->RemoveAllAppenders();
    if (appender) effective->AddAppender(appender);
  } else {
    const KSLG::KSLogLevel level = effective->GetLevel();
    KSLG::KSCategory* own = hierarchy->CreateCategory(name.c_str());
    own->SetLevel(level);
    own->SetTerminating(true);
    if (appender) own->AddAppender(appender);
  }
  RemoveDescendantCategories(hierarchy, node);
}

void PrintAvailable(DbgMenuDraw& draw, KSLG::KSCategoryRepository* hierarchy, const PyrnLoggerTreeNode* node,
                    int32_t value) {
  const KSTX::KSWString name = GetLoggerCategoryFullName(node);
  KSLG::KSCategory* effective = hierarchy->GetCategory(name.c_str());
  KSTX::KSTemporaryWString line;
  switch (value) {
  case kLineName:
    line.Format(u"%s < (Category name) カテゴリ名", name.c_str());
    break;
  case kLineInUse:
    line.Format(u"%s <(Setting in use) 使用中の設定", effective->GetName().c_str());
    break;
  case kLineLevel: {
    const KSLG::KSLogLevel level = effective->GetLevel();
    line.Format(u"【%s】<(Log level) ログレベル", level == 0 ? u"NEVER" : KSLG::KSGetLogLevelName(level));
    break;
  }
  default: {
    KSTX::KSTemporaryWString names;
    for (KSLG::KSAppender* appender : *effective) {
      if (!names.empty()) names += u", ";
      names += appender->GetName().c_str();
    }
    line.Format(u"([)【%s(])】<(Output destination)出力先", names.c_str());
    break;
  }
  }
  draw.PrintLine(line.c_str());
}

} // namespace

void PyrnLoggerTreeNode::PrintPageItem(DbgMenuDraw& draw, int32_t value) {
  if (value < kLineName || value > kLineOutput) {
    draw.PrintLine(u"unknown");
    return;
  }
  KSLG::KSCategoryRepository* hierarchy = Hierarchy();
  if (!hierarchy) {
    draw.PrintLine(value == kLineOutput ? kMystery : kUnknown);
    return;
  }
  PrintAvailable(draw, hierarchy, this, value);
}

DbgMenuNode* PyrnLoggerTreeNode::OnPageItemInput(DbgMenuCtrl& ctrl, int32_t value) {
  const uint32_t input = ctrl.GetInput();
  if (input & kDbgMenuInputReset) return nullptr;
  if (value == kLineLevel)
    ChangeLevel(this, StepOf(input));
  else if (value == kLineOutput)
    ChangeOutput(this, StepOf(input));
  return nullptr;
}

void PyrnLoggerTreeNode::PrintEntry(DbgMenuDraw& draw, int32_t value) {
  if (value != 0) {
    draw.PrintLine(u"");
    return;
  }
  KSTX::KSTemporaryWString segmentText;
  if (segment)
    for (const char16_t* c = segment; *c && *c != u'.'; ++c)
      segmentText += *c;
  KSTX::KSTemporaryWString line;
  line.Format(u"[%s](*)", segment ? segmentText.c_str() : kMystery);
  draw.PrintLine(line.c_str());
}

DbgMenuNode* PyrnLoggerTreeNode::OnEntryInput(DbgMenuCtrl& ctrl, int32_t value) {
  if (value != 0 || !(ctrl.GetInput() & kDbgMenuInputDecide)) return nullptr;
  return BuildLoggerCategoryPage(this);
}

int64_t PyrnLoggerTreeNode::OnPageLabel(DbgMenuCbRequest* request, int32_t) {
  KSTX::KSWString* label = request ? request->GetLabel() : nullptr;
  if (!label || !segment) return 0;
  for (const char16_t* c = segment; *c && *c != u'.'; ++c)
    *label += *c;
  return 0;
}

DbgMenuNode* BuildLoggerCategoryPage(PyrnLoggerTreeNode* node) {
  if (!node) return nullptr;
  DbgMenuItemNode* page;
  if (!node->parent)
    page = DbgMenuStaticLabelNode::Create(u"(Log category) ログカテゴリ");
  else
    page = CategoryPageNode::Create(u"PyrnLoggerTreeNode", node, &PyrnLoggerTreeNode::OnPageLabel, 0);
  if (!page) return nullptr;
  for (int32_t line = kLineName; line <= kLineOutput; ++line)
    page->AdoptChild(
        CategoryItem::Create(node, &PyrnLoggerTreeNode::OnPageItemInput, &PyrnLoggerTreeNode::PrintPageItem, line));
  page->AddStaticLabel(u"---");
  for (PyrnLoggerTreeNode* child = node->firstChild; child; child = child->nextSibling)
    AddLoggerCategoryEntry(child, page);
  return page;
}

DbgMenuItem* AddLoggerCategoryEntry(PyrnLoggerTreeNode* node, DbgMenuNode* parent) {
  if (!node || !parent) return nullptr;
  DbgMenuItem* item;
  if (!node->parent)
    item = BuildLoggerCategoryPage(node);
  else
    item = new CategoryEntryItem(node, &PyrnLoggerTreeNode::OnEntryInput, &PyrnLoggerTreeNode::PrintEntry, 0);
  if (!item) return nullptr;
  if (parent->AddChild(item, true)) return item;
  delete item;
  return nullptr;
}

void PyrnLoggerManImp::RebuildCategoryPage() {
  if (categoryPage) categoryPage->DetachFromParent();
  categoryPage = nullptr;
  if (managementNode && root) categoryPage = AddLoggerCategoryEntry(root, managementNode);
}

void PyrnLoggerManImp::PrintReloadItem(DbgMenuDraw& draw, int32_t value) {
  KSTX::KSTemporaryWString line;
  line.Format(u"Push(A) Load[%s]", value >= 0 && value <= 2 ? kReloadLabels[value] : u"unknown");
  draw.PrintLine(line.c_str());
}

// Every item reloads the one built-in configuration; the path in its label is
// not read.
DbgMenuNode* PyrnLoggerManImp::OnReloadItemInput(DbgMenuCtrl& ctrl, int32_t value) {
  if ((ctrl.GetInput() & kDbgMenuInputDecide) && value >= 0 && value <= 2) {
    ReloadLogConfiguration();
    RebuildCategoryPage();
  }
  return nullptr;
}

void BuildLoggerManDbgMenu(PyrnLoggerManImp* manager) {
  if (!manager) return;
  if (DbgMenuItemNode* system = GetSystemDbgMenuNode(); system && !manager->managementNode) {
    manager->managementNode = AddDbgMenuStaticLabelNode(system, u"(Log Management) ログ管理");
    if (DbgMenuStaticLabelNode* reload =
            AddDbgMenuStaticLabelNode(manager->managementNode, u"(Log Properties reload) ログプロパティリロード"))
      for (int32_t value = 0; value < 3; ++value)
        reload->AdoptChild(ReloadItem::Create(manager, &PyrnLoggerManImp::OnReloadItemInput,
                                              &PyrnLoggerManImp::PrintReloadItem, value));
  }
  manager->RebuildCategoryPage();
}

} // namespace NS_PYRN

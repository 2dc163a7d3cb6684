#pragma once
// The game's layer over the engine logging service: re-applies the fixed
// logging configuration (root logger at WARN), keeps a tree of the game's
// dotted log-category names below "Pyrn", and, when the debug menu offers a
// "SYSTEM" node, builds a page from which the reload starts and on which each
// category shows and changes its level and output destination. With logging
// switched off the reload does nothing and the page shows "(unknown)" texts.
// Main thread only; the logging hierarchy does its own locking.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuItem;
class DbgMenuNode;
class DbgMenuStaticLabelNode;
struct DbgMenuCbRequest;

// One dotted segment of a registered name. The segment points into the
// registered text, which is not copied: names must outlive the manager (in
// practice they are literals). Siblings stand in code-unit order.
struct PyrnLoggerTreeNode {
  const char16_t* segment;
  PyrnLoggerTreeNode* parent;
  PyrnLoggerTreeNode* nextSibling;
  PyrnLoggerTreeNode* firstChild;

  // Debug-page callbacks: the page's four lines (0 name, 1 setting in use,
  // 2 level, 3 output destination), the entry that opens a child's page, and
  // the page label's tail.
  void PrintPageItem(DbgMenuDraw& draw, int32_t value);
  DbgMenuNode* OnPageItemInput(DbgMenuCtrl& ctrl, int32_t value);
  void PrintEntry(DbgMenuDraw& draw, int32_t value);
  DbgMenuNode* OnEntryInput(DbgMenuCtrl& ctrl, int32_t value);
  int64_t OnPageLabel(DbgMenuCbRequest* request, int32_t value);
};

class PyrnLoggerManImp {
public:
  // Makes the root and registers "MhLoggerMan::RequestReload".
  PyrnLoggerManImp();
  virtual ~PyrnLoggerManImp();
  PyrnLoggerManImp(const PyrnLoggerManImp&) = delete;
  PyrnLoggerManImp& operator=(const PyrnLoggerManImp&) = delete;

  // Files the name below the root; nothing without a root.
  void AddCategoryName(const char16_t* name);
  // Replaces the category page under the management node.
  void RebuildCategoryPage();

  void PrintReloadItem(DbgMenuDraw& draw, int32_t value);
  DbgMenuNode* OnReloadItemInput(DbgMenuCtrl& ctrl, int32_t value);

  PyrnLoggerTreeNode* root = nullptr;
  DbgMenuStaticLabelNode* managementNode = nullptr;
  DbgMenuItem* categoryPage = nullptr;
};

extern PyrnLoggerManImp* g_LoggerMan;

// Creates the manager on the main heap and hands it the names registered so
// far, most recent first.
void CreateLoggerManager();
// Destroys the manager and frees registrations still pending.
void DestroyLoggerManager();
// Applies "Core_Logging.RootLogger = WARN" when logging is enabled; a failure
// is ignored.
void ReloadLogConfiguration();
// Files the name with the manager, or keeps it pending until one exists.
void RegisterLoggerCategory(uintptr_t context, const char16_t* name);
// The remote command's action: reload, then rebuild the category page.
bool OnLoggerReloadCommand();
// The "(Log Management)" page under the "SYSTEM" node.
void BuildLoggerManDbgMenu(PyrnLoggerManImp* manager);

// "Pyrn", then "." and each segment from the root down.
KSTX::KSWString GetLoggerCategoryFullName(const PyrnLoggerTreeNode* node);
// The node's page: its four lines, "---" and an entry per child. Owned by
// the caller.
DbgMenuNode* BuildLoggerCategoryPage(PyrnLoggerTreeNode* node);
// The root's page, or an entry opening the node's page, added to the parent.
DbgMenuItem* AddLoggerCategoryEntry(PyrnLoggerTreeNode* node, DbgMenuNode* parent);

} // namespace NS_PYRN

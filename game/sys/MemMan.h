#pragma once
// The game's memory manager: created first of all managers, it sets up the
// sound library's wave heap ("SN_WAVE"), holds the choices of the memory
// report and offers a debug page with the state of every heap. The heaps
// themselves are the memory domains (MemoryDomain.h).
#include <cstdint>

namespace NS_PYRN {

class DbgMenuCtrl;
class DbgMenuDraw;
class DbgMenuNode;
class DbgMenuStaticLabelNode;

class MemMan {
public:
  MemMan();
  // Takes its debug page out of the menu first: the page's items call into
  // the manager.
  virtual ~MemMan();
  MemMan(const MemMan&) = delete;
  MemMan& operator=(const MemMan&) = delete;

  // Whether "SN_WAVE" has its area; false when its set-up failed (reported).
  bool HasSnWaveHeap() const { return snWaveReady_; }

  int32_t GetReportDomain() const { return reportDomain_; }
  int32_t GetReportType() const { return reportType_; }
  int32_t GetReportForAll() const { return reportForAll_; }
  int32_t GetReportOption() const { return reportOption_; }

  // The "MEM MAN" page under the system debug node; nothing without that
  // node, or when the page is already built.
  void BuildDebugMenu();
  void BuildDbgMenu() { BuildDebugMenu(); }
  // Takes the page out of the menu and deletes it; nothing without a page.
  void ReleaseDebugMenu();
  DbgMenuStaticLabelNode* GetDebugMenuNode() const { return debugNode_; }

private:
  bool InitializeSnWaveHeap();
  DbgMenuNode* OnDbgMenuInput(DbgMenuCtrl& ctrl, int32_t code);
  void OnDbgMenuPrint(DbgMenuDraw& draw, int32_t code);

  DbgMenuStaticLabelNode* debugNode_ = nullptr;
  int32_t reportDomain_ = 0;
  int32_t reportType_ = 0;
  int32_t reportForAll_ = 0;
  int32_t reportOption_ = 1;
  bool snWaveReady_ = false;
};

extern MemMan* g_MemMan;

// Builds the manager on domain 0 (the domains are set up first when they are
// not yet); leaves g_MemMan null when there is no room.
void CreateMemMan();
// Destroys the manager through the heap that owns its block.
void DestroyMemMan();
// The manager's debug page; nothing without a manager.
void BuildMemManDebugMenu();
void ReleaseMemManDebugMenu();

} // namespace NS_PYRN

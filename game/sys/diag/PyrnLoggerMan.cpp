// This file implements the logger manager's lifetime, the pending
// registrations, the category-name tree and the configuration reload.
#include "game/sys/diag/PyrnLoggerMan.h"

#include <new>

#include "engine/runtime/stream/KSMemoryInputStream.h"
#include "engine/kernel/allocator/KSNew.h"
#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/logging/KSLogLevel.h"
#include "engine/logging/config/KSPropertyConfigurator.h"
#include "engine/runtime/KSPropertyTable.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/sys/MemoryDomain.h"
#include "game/sys/rmi/RmiCommand.h"

namespace NS_PYRN {

PyrnLoggerManImp* g_LoggerMan = nullptr;

namespace {

constexpr const char16_t* kReloadCommand = u"MhLoggerMan::RequestReload";
// 31 characters and the terminator: the stream is handed all 32 bytes.
constexpr char kFixedConfiguration[] = "Core_Logging.RootLogger = WARN\n";
static_assert(sizeof kFixedConfiguration == 32);

struct PendingRegistration {
  PendingRegistration* next;
  uintptr_t context;
  const char16_t* name;
};

PendingRegistration* g_pending = nullptr;

bool EndsSegment(char16_t c) { return c == 0 || c == u'.'; }

// Code units compared as unsigned numbers; '.' ends a segment like the
// terminator.
int32_t CompareSegments(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const uint32_t ca = EndsSegment(*a) ? 0 : *a;
    const uint32_t cb = EndsSegment(*b) ? 0 : *b;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

PyrnLoggerTreeNode* NewTreeNode() {
  SharedSmallObjectAllocator* allocator = GetSmallObjectAllocator();
  void* block = allocator ? allocator->Allocate(sizeof(PyrnLoggerTreeNode), alignof(PyrnLoggerTreeNode)) : nullptr;
  return block ? new (block) PyrnLoggerTreeNode{} : nullptr;
}

void FreeTreeNode(PyrnLoggerTreeNode* node) {
  GetSmallObjectAllocator()->Free(node, sizeof(PyrnLoggerTreeNode), alignof(PyrnLoggerTreeNode));
}

void FreeSubtree(PyrnLoggerTreeNode* node) {
  while (node) {
    PyrnLoggerTreeNode* next = node->nextSibling;
    FreeSubtree(node->firstChild);
    FreeTreeNode(node);
    node = next;
  }
}

// The first segment of the rest is the given node's own; each following one
// is found or made below it.
void InsertLoggerCategoryName(PyrnLoggerTreeNode* node, const char16_t* rest) {
  for (;;) {
    while (!EndsSegment(*rest))
      ++rest;
    if (!*rest || !rest[1]) return;
    ++rest;
    PyrnLoggerTreeNode* previous = nullptr;
    PyrnLoggerTreeNode* child = node->firstChild;
    int32_t order = 1;
    while (child && (order = CompareSegments(child->segment, rest)) < 0) {
      previous = child;
      child = child->nextSibling;
    }
    if (child && order == 0) {
      node = child;
      continue;
    }
    PyrnLoggerTreeNode* added = NewTreeNode();
    if (!added) return;
    *added = {rest, node, child, nullptr};
    (previous ? previous->nextSibling : node->firstChild) = added;
    node = added;
  }
}

bool ReloadCommandHandler(void*, const RmiArgumentMap&) { return OnLoggerReloadCommand(); }

} // namespace

KSTX::KSWString GetLoggerCategoryFullName(const PyrnLoggerTreeNode* node) {
  if (!node || !node->parent) return KSTX::KSWString(u"Pyrn");
  KSTX::KSWString name = GetLoggerCategoryFullName(node->parent);
  name += u'.';
  for (const char16_t* c = node->segment; c && !EndsSegment(*c); ++c)
    name += *c;
  return name;
}

PyrnLoggerManImp::PyrnLoggerManImp() {
  root = NewTreeNode();
  RegisterRmiCommand(kReloadCommand, &ReloadCommandHandler, nullptr);
}

PyrnLoggerManImp::~PyrnLoggerManImp() {
  UnregisterRmiCommand(kReloadCommand);
  if (categoryPage) categoryPage->DetachFromParent();
  categoryPage = nullptr;
  if (root) {
    FreeSubtree(root->firstChild);
    FreeTreeNode(root);
    root = nullptr;
  }
  if (managementNode) managementNode->DetachFromParent();
  managementNode = nullptr;
}

void PyrnLoggerManImp::AddCategoryName(const char16_t* name) {
  if (root && name) InsertLoggerCategoryName(root, name);
}

void RegisterLoggerCategory(uintptr_t context, const char16_t* name) {
  if (g_LoggerMan) {
    g_LoggerMan->AddCategoryName(name);
    return;
  }
  void* block = KSAllocateFrom(sizeof(PendingRegistration), alignof(PendingRegistration), KSGetRuntimeHeapAllocator());
  if (!block) return;
  g_pending = new (block) PendingRegistration{g_pending, context, name};
}

void CreateLoggerManager() {
  if (g_LoggerMan) return;
  if (!AreMemoryDomainsInitialized()) InitializeMemoryDomains();
  g_LoggerMan = KSNewObject<PyrnLoggerManImp>(g_MemoryDomainAllocator[MD_MAIN]);
  if (!g_LoggerMan) return;
  while (PendingRegistration* record = g_pending) {
    g_pending = record->next;
    g_LoggerMan->AddCategoryName(record->name);
    KSFreeTo(record, alignof(PendingRegistration), KSGetRuntimeHeapAllocator());
  }
}

void DestroyLoggerManager() {
  KSDeleteObject(g_LoggerMan);
  g_LoggerMan = nullptr;
  while (PendingRegistration* record = g_pending) {
    g_pending = record->next;
    KSFreeTo(record, alignof(PendingRegistration), KSGetRuntimeHeapAllocator());
  }
}

void ReloadLogConfiguration() {
  if (!KSLoggingEnabled.load(std::memory_order_acquire)) return;
  KSIO::KSMemoryInputStream stream(kFixedConfiguration, sizeof kFixedConfiguration);
  KSKR::KSAllocator* heap = KSGetRuntimeHeapAllocator();
  KSSY::KSPropertyTable table(heap);
  KSCharacterCode encoding = KSPlatformCharacterCode;
  table.Load(&stream, encoding, true);
  KSLG::KSPropertyConfigurator::Configure(&table, heap);
}

bool OnLoggerReloadCommand() {
  ReloadLogConfiguration();
  if (g_LoggerMan) g_LoggerMan->RebuildCategoryPage();
  return true;
}

} // namespace NS_PYRN

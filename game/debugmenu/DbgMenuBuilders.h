#pragma once
// One call per page entry: make the node and append it to the parent as an
// owned child. Each builder accepts a null parent and then makes nothing, so
// a page can be written under a root that may not exist without testing each
// step. The result is the new node, null when there was no parent or no
// block; the caller may keep it while it is in the tree but never deletes it
// (DetachFromParent does that).
#include <cstdint>

#include "engine/kernel/heap/KSTemporaryHeap.h"
#include "engine/runtime/text/KSBasicString.h"
#include "game/debugmenu/DbgMenuLabelNode.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "game/debugmenu/DbgMenuStaticNoLabelNode.h"
#include "game/debugmenu/DbgMenuStaticNoSjisLabelNode.h"
#include "game/debugmenu/DbgMenuStaticSjisLabelNode.h"

namespace NS_PYRN {

DbgMenuStaticLabelNode* AddDbgMenuStaticLabelNode(DbgMenuNode* parent, const char16_t* label);
DbgMenuStaticSjisLabelNode* AddDbgMenuStaticSjisLabelNode(DbgMenuNode* parent, const char* label);
DbgMenuStaticNoLabelNode* AddDbgMenuStaticNoLabelNode(DbgMenuNode* parent, int32_t number, const char16_t* label);
DbgMenuStaticNoSjisLabelNode* AddDbgMenuStaticNoSjisLabelNode(DbgMenuNode* parent, int32_t number, const char* label);
DbgMenuLabelNode* AddDbgMenuLabelNode(DbgMenuNode* parent, const char16_t* label);

// A label node with the formatted text (engine printf grammar, arguments
// checked against the format). The text is made on the calling thread's
// temporary heap and copied into the node.
template <class... Args>
DbgMenuLabelNode* AddDbgMenuLabelNodeFormat(DbgMenuNode* parent, const char16_t* format, const Args&... args) {
  KSTX::KSTemporaryWString text;
  text.Format(format, args...);
  return parent ? AddDbgMenuLabelNode(parent, text.c_str()) : nullptr;
}

} // namespace NS_PYRN

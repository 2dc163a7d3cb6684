// Implements DbgMenuLabel: a line of text the item keeps a copy of (on the debug heap), for texts made at run time.
#include "game/debugmenu/DbgMenuLabel.h"

#include "game/debugmenu/DbgMenuDraw.h"
#include "game/debugmenu/DbgMenuMemory.h"

namespace NS_PYRN {

DbgMenuLabel::DbgMenuLabel() : text_(GetDbgMenuHeap()) {}

DbgMenuLabel::DbgMenuLabel(const char16_t* text) : text_(text, GetDbgMenuHeap()) {}

void DbgMenuLabel::Print(DbgMenuDraw& draw) { draw.PrintLine(text_.c_str()); }

} // namespace NS_PYRN

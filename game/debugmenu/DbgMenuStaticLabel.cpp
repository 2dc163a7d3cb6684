// Implements DbgMenuStaticLabel: a line of text the item only points to: the text must outlive the item (literals).
#include "game/debugmenu/DbgMenuStaticLabel.h"

#include "game/debugmenu/DbgMenuDraw.h"

namespace NS_PYRN {

void DbgMenuStaticLabel::Print(DbgMenuDraw& draw) { draw.PrintLine(text_); }

} // namespace NS_PYRN

// Implements KSUserId: the identity of a local user: one unsigned 32-bit number; all bits set means no user.
#include "engine/runtime/user/KSUserId.h"

namespace KSUP {

namespace {
uint32_t g_nextUser = 0;
} // namespace

KSUserId& KSUserId::Generate(KSUserId& out) {
  out = KSUserId(g_nextUser);
  g_nextUser = g_nextUser + 1 == kNone ? 0 : g_nextUser + 1;
  return out;
}

} // namespace KSUP

#pragma once
// The process-wide switches of the memory and thread debuggers. Both
// debuggers are off at start and the shipped program never turns them on;
// whoever enables one also supplies its configuration function.
//
// The shared-heap switch (on at start) makes the thread debugger take its
// working memory from the memory debugger's heap instead of its own.

bool KSIsMemoryDebuggerEnabled();
void KSSetMemoryDebuggerEnabled(bool enabled);

bool KSIsThreadDebuggerEnabled();
void KSSetThreadDebuggerEnabled(bool enabled);

bool KSIsDebuggerHeapShared();
void KSSetDebuggerHeapShared(bool shared);

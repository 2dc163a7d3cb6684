#pragma once
// The root system object: made by system initialisation, it owns the root of
// the game flow. Its first update installs task line 1 of the scheduler and,
// once the game-flow steps exist, the boot step on it; it answers false in
// the update that finds the root task finished, which ends the frame loop.
// It also holds the debug menu's "SYSTEM" node while a debug-menu root
// exists. Main thread only.
#include <cstdint>

#include "game/task/Task.h"

namespace NS_PYRN {

class DbgMenuStaticLabelNode;

// Makes the root task for line 1; null when there is none to make.
using RootTaskMaker = Task* (*)();

class PyrnSystem {
public:
  PyrnSystem() = default;
  // Gives back the reference it holds on the root task item, if any.
  virtual ~PyrnSystem();
  PyrnSystem(const PyrnSystem&) = delete;
  PyrnSystem& operator=(const PyrnSystem&) = delete;

  // True while the root task runs (or while there is none to wait for).
  bool Update();

  TaskItem* rootItem = nullptr;
  DbgMenuStaticLabelNode* systemNode = nullptr;

private:
  bool lineInstalled_ = false;
};

extern PyrnSystem* g_PyrnSystem;

// Makes the root object on the main heap when there is none; leaves the
// global null when the heap has no room.
void CreatePyrnSystem();
void DestroyPyrnSystem();
// The root object's update; false without one.
bool UpdatePyrnSystem();

// The maker of the root task the first update puts on line 1. The boot step
// comes with the game-flow steps; until then there is none and line 1 stays
// empty. Tests install a task of their own.
void SetRootTaskMaker(RootTaskMaker maker);

// The "SYSTEM" node, made under the debug-menu root only when that root
// exists, and published for the managers' pages.
void CreateSystemDbgMenuNode();
void DestroySystemDbgMenuNode();

} // namespace NS_PYRN

#pragma once
// The task scheduler: six task lines, each an unordered list of items that
// is run once per update in ascending priority (unsigned), equal priorities
// in the reverse of their previous order. Items added since the last update
// wait in a pending list and are placed on their line at the start of the
// next update, or keep waiting while their line does not exist. Lines are
// created and deleted by the parts of the game flow that own them. The
// per-line ordering lives on the thread's temporary heap, so a steady update
// takes nothing from the game heaps. Main thread only.
#include <cstdint>

#include "game/task/Task.h"

namespace NS_PYRN {

class DbgMenuStaticLabelNode;

class TaskLine {
public:
  TaskLine() = default;
  TaskLine(const TaskLine&) = delete;
  TaskLine& operator=(const TaskLine&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  // Releases one reference of every item still on the line.
  virtual ~TaskLine();
  // Runs every item once in priority order and drops the finished ones.
  virtual void Update(float frameTime);

  void AddItem(TaskItem* item) {
    item->next = head;
    head = item;
  }

  TaskItem* head = nullptr;
};

class TaskManImp {
public:
  static constexpr int32_t kLineCount = 6;

  // Builds its "TASK MAN" page when the system debug node exists.
  TaskManImp();
  // Deletes the lines in index order, releases the items still waiting for a
  // line, then takes its page away.
  virtual ~TaskManImp();
  TaskManImp(const TaskManImp&) = delete;
  TaskManImp& operator=(const TaskManImp&) = delete;

  // Schedules the task (taking over its construction reference) from the next
  // update on. The returned item belongs to the scheduler; a watcher adds a
  // reference. A null task, a line outside 0..5 or no room for the item stops
  // the program.
  TaskItem* AddTask(int32_t line, Task* task, uint32_t priority);
  // Installs a line in an empty slot; an occupied slot or an index outside
  // 0..5 stops the program.
  void SetLine(int32_t index, TaskLine* line);
  // Destroys the line in the slot (nothing when empty). Deleting the line that
  // is being updated stops the program.
  void DeleteLine(int32_t index);
  void Update(float frameTime);

  TaskLine* GetLine(int32_t index) const;

  TaskLine* lines[kLineCount] = {};
  TaskItem* pending = nullptr;
  DbgMenuStaticLabelNode* debugNode = nullptr;

private:
  void PlacePending();

  int32_t updatingLine_ = -1;
};

extern TaskManImp* g_TaskMan;

// Makes the scheduler on the main heap when there is none; leaves the global
// null when the heap has no room.
void CreateTaskMan();
// Destroys the scheduler (its lines, items and page); nothing without one.
void DestroyTaskMan();

} // namespace NS_PYRN

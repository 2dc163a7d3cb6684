#pragma once
// The schedulable unit and its scheduled entry. A task is reference counted;
// the entry (item) that schedules it owns one reference and is itself
// reference counted by its line and by whoever watches it. Both are made on
// the game's main heap and freed through the heap that owns their address.
// Main thread only: counts and states are plain integers.
#include <cstdint>

namespace KSKR {
class KSAllocator;
} // namespace KSKR
namespace KSRF {
class KSRuntimeClass;
} // namespace KSRF

namespace NS_PYRN {

class TaskItem;

// The heap of tasks, items and lines: the game's main heap.
KSKR::KSAllocator* GetTaskAllocator();

class Task {
public:
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  virtual ~Task();
  // One update of the task; the item is the entry that runs it.
  virtual void Execute(float frameTime, TaskItem* item);
  virtual void Reserved() {}

  // Drops one reference; the last one destroys the task and frees its block.
  // Returns the new count.
  int32_t Release();

  int32_t refCount = 1;
};

// The states of an item: it runs while it is running, finished ones are
// dropped by their line.
inline constexpr int32_t kTaskItemRunning = 1;
inline constexpr int32_t kTaskItemFinished = 3;

class TaskItem {
public:
  // Takes over the task's construction reference.
  TaskItem(int32_t lineIndex, Task* scheduled, uint32_t itemPriority)
      : line(lineIndex), priority(itemPriority), task(scheduled) {}
  TaskItem(const TaskItem&) = delete;
  TaskItem& operator=(const TaskItem&) = delete;

  virtual KSRF::KSRuntimeClass* GetRuntimeClass() const;
  // Gives the task reference back.
  virtual ~TaskItem();
  // Runs the task once while the item is running.
  virtual void Update(float frameTime);

  void AddRef() { ++refCount; }
  // Drops one reference; the last one destroys the item and frees its block.
  // Returns the new count. Releasing an item that has no reference left stops
  // the program.
  int32_t Release();

  int32_t line;
  uint32_t priority;
  int32_t state = kTaskItemRunning;
  int32_t refCount = 1;
  TaskItem* next = nullptr;
  Task* task;
};

} // namespace NS_PYRN

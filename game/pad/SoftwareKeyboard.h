#pragma once
// The software keyboard: the game's text entry asks a platform keyboard for
// text through requests (set parameters, open, poll the status, take the
// result). The PC implementation has no keyboard to show: it reports itself
// available, accepts every request and never finishes one. A test-support
// manager that finishes with a scripted text can stand in for it.
//
// The manager is one process-wide instance, made on first use under the
// singleton-creation mutex and destroyed when the engine runtime shuts down;
// a use after that stops the program. Requests are used on the main thread.
#include <cstdint>

#include "engine/runtime/text/KSBasicString.h"

namespace SoftwareKeyboard {

inline constexpr const char16_t* kVersionText = u"SoftwareKeyboard v1.15.3#0 (build:May 20 2018 22:12:06)";

// Status values: -1 not open or still running; 2 and 3 finished with a
// result to take; anything else counts as running.
constexpr int32_t kStatusIdle = -1;
constexpr int32_t kStatusFinished = 2;
constexpr int32_t kStatusFinishedOther = 3;

struct SoftwareKeyboardParameters {
  SoftwareKeyboardParameters();
  // The game fills the first with the default text and the second with the
  // caption.
  KSTX::KSWString text[3];
  int32_t value0 = 0;
  // The game sets it to 32.
  int32_t value1 = 0;
};

struct SoftwareKeyboardRequest {
  bool open = false;
  SoftwareKeyboardParameters parameters;
};

namespace detail {

class SoftwareKeyboardManagerBase {
public:
  SoftwareKeyboardManagerBase() = default;
  virtual ~SoftwareKeyboardManagerBase() = default;
  SoftwareKeyboardManagerBase(const SoftwareKeyboardManagerBase&) = delete;
  SoftwareKeyboardManagerBase& operator=(const SoftwareKeyboardManagerBase&) = delete;
  virtual int32_t GetStatus() = 0;
  virtual bool TakeResult(KSTX::KSWString& text) = 0;
  virtual bool Open(const SoftwareKeyboardParameters& parameters) = 0;
  virtual bool IsAvailable() = 0;
};

// The PC implementation: no keyboard, no result, ever.
class SoftwareKeyboardManagerImpl final : public SoftwareKeyboardManagerBase {
public:
  int32_t GetStatus() override { return kStatusIdle; }
  bool TakeResult(KSTX::KSWString&) override { return true; }
  bool Open(const SoftwareKeyboardParameters&) override { return true; }
  bool IsAvailable() override { return true; }
};

} // namespace detail

// Test support: each opened request runs for `runningPolls` status polls
// (status 0), then finishes with status 2 and the scripted text.
class ScriptedSoftwareKeyboardManager final : public detail::SoftwareKeyboardManagerBase {
public:
  ScriptedSoftwareKeyboardManager(const char16_t* text, int32_t runningPolls);
  int32_t GetStatus() override;
  bool TakeResult(KSTX::KSWString& text) override;
  bool Open(const SoftwareKeyboardParameters& parameters) override;
  bool IsAvailable() override { return true; }

  int32_t GetOpenCount() const { return openCount_; }
  const SoftwareKeyboardParameters& GetLastParameters() const { return last_; }

private:
  KSTX::KSWString text_;
  int32_t runningPolls_;
  int32_t pollsLeft_ = 0;
  bool running_ = false;
  int32_t openCount_ = 0;
  SoftwareKeyboardParameters last_;
};

// The one manager (the PC one unless another is installed).
detail::SoftwareKeyboardManagerBase* GetSoftwareKeyboardManager();
// Installs a manager the caller owns (null: back to the PC one); for tests
// and tools, while no request is open.
void SetSoftwareKeyboardManager(detail::SoftwareKeyboardManagerBase* manager);

bool IsSoftwareKeyboardAvailable(bool enabled);
bool SetParameters(SoftwareKeyboardRequest& request, const SoftwareKeyboardParameters& parameters);
bool Open(SoftwareKeyboardRequest& request);
int32_t GetStatus(const SoftwareKeyboardRequest& request);
bool TakeResult(SoftwareKeyboardRequest& request, KSTX::KSWString& text);
const char16_t* GetVersionText();

} // namespace SoftwareKeyboard

#pragma once
// One line per event from eleven switches: level word, level number, the
// name the site used, the receiving category, thread, date, time, message.
#include <cstdint>

#include "engine/logging/layout/KSLayout.h"

namespace KSLG {

class KSSimpleLayout : public KSLayout {
public:
  static constexpr uint16_t kLogLevel = 1u << 0;
  static constexpr uint16_t kLogLevelNumber = 1u << 1;
  static constexpr uint16_t kThreadID = 1u << 2;
  static constexpr uint16_t kMessage = 1u << 3;
  static constexpr uint16_t kEventCategory = 1u << 4;
  static constexpr uint16_t kProcessorCategory = 1u << 5;
  static constexpr uint16_t kNDC = 1u << 6;
  static constexpr uint16_t kDate = 1u << 7;
  static constexpr uint16_t kTime = 1u << 8;
  static constexpr uint16_t kFilePath = 1u << 9;
  static constexpr uint16_t kFileLine = 1u << 10;
  static constexpr uint16_t kInitialSwitches = kLogLevel | kThreadID | kMessage | kEventCategory;

  KSSimpleLayout() = default;
  ~KSSimpleLayout() override = default;

  KSRF::KSRuntimeClass* GetRuntimeClass() const override;
  bool Format(const KSLogEvent& event, KSIO::KSWriter& writer) override;

  uint16_t GetSwitches() const { return switches_; }

  bool IsLogLevelEnabled() const { return Is(kLogLevel); }
  bool IsLogLevelNumberEnabled() const { return Is(kLogLevelNumber); }
  bool IsThreadIDEnabled() const { return Is(kThreadID); }
  bool IsMessageEnabled() const { return Is(kMessage); }
  bool IsEventCategoryEnabled() const { return Is(kEventCategory); }
  bool IsProcessorCategoryEnabled() const { return Is(kProcessorCategory); }
  bool IsNDCEnabled() const { return Is(kNDC); }
  bool IsDateEnabled() const { return Is(kDate); }
  bool IsTimeEnabled() const { return Is(kTime); }
  bool IsFilePathEnabled() const { return Is(kFilePath); }
  bool IsFileLineEnabled() const { return Is(kFileLine); }

  void SetLogLevelEnabled(bool on) { Set(kLogLevel, on); }
  void SetLogLevelNumberEnabled(bool on) { Set(kLogLevelNumber, on); }
  void SetThreadIDEnabled(bool on) { Set(kThreadID, on); }
  void SetMessageEnabled(bool on) { Set(kMessage, on); }
  void SetEventCategoryEnabled(bool on) { Set(kEventCategory, on); }
  void SetProcessorCategoryEnabled(bool on) { Set(kProcessorCategory, on); }
  void SetNDCEnabled(bool on) { Set(kNDC, on); }
  void SetDateEnabled(bool on) { Set(kDate, on); }
  void SetTimeEnabled(bool on) { Set(kTime, on); }
  void SetFilePathEnabled(bool on) { Set(kFilePath, on); }
  void SetFileLineEnabled(bool on) { Set(kFileLine, on); }

private:
  bool Is(uint16_t bit) const { return (switches_ & bit) != 0; }
  void Set(uint16_t bit, bool on) { switches_ = static_cast<uint16_t>(on ? switches_ | bit : switches_ & ~bit); }

  uint16_t switches_ = kInitialSwitches;
};

} // namespace KSLG

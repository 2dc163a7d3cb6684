// Implements the recording's word stream, the recorder and the player, and
// registers them.
#include "engine/input/record/KSUserInputRecording.h"

#include <cmath>
#include <cstring>

#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"

namespace KSUI {

namespace {

constexpr uint32_t kEnd = 0, kDigital = 1, kAnalog = 2;
constexpr int32_t kGroups = KSUID::kVirtualDigitalKeyCount / 32;

uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

float FloatOf(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

} // namespace

KSUserInputRecording::KSUserInputRecording(KSKR::KSAllocator* allocator)
    : state_(allocator), words_(allocator), allocator_(allocator) {
  ClearState();
}

void KSUserInputRecording::ClearState() { state_.Clear(); }

void KSUserInputRecording::ResetWords(int32_t reserveWords) {
  words_.clear();
  // A negative count becomes a huge one: the vector's length error.
  words_.reserve(static_cast<size_t>(static_cast<int64_t>(reserveWords)));
  RewindPlayback();
}

void KSUserInputRecording::Assign(const uint32_t* words, int32_t count) {
  words_.assign(words, words + (count > 0 ? count : 0));
  RewindPlayback();
}

void KSUserInputRecording::CopyWords(const KSUserInputRecording& other) {
  if (&other != this) words_.assign(other.words_.begin(), other.words_.end());
}

void KSUserInputRecording::RewindPlayback() {
  readPosition_ = 0;
  ClearState();
}

namespace {

// Whether any value is NaN; written as one pass the compiler vectorises.
bool AnyNaN(const float* values) {
  uint32_t any = 0;
  for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; ++k)
    any |= (BitsOf(values[k]) & 0x7FFFFFFFu) > 0x7F800000u ? 1u : 0u;
  return any != 0;
}

// The most one frame can take: every analog key, a full digital entry, the end.
constexpr size_t kMaxFrameWords = 2 * KSUID::kVirtualAnalogKeyCount + 1 + kGroups + 1;

} // namespace

void KSUserInputRecording::AppendFrame(const KSUID::VirtualInputData& input) {
  const float* in = input.GetAnalog().data();
  float* state = state_.GetAnalog().data();
  const size_t analogBytes = sizeof(float) * KSUID::kVirtualAnalogKeyCount;
  const bool analogChanged = std::memcmp(in, state, analogBytes) != 0 || AnyNaN(in);
  const uint32_t* inWords = input.GetDigital().GetWords();
  uint32_t* stateWords = state_.GetDigital().GetWords();
  if (!analogChanged && std::memcmp(inWords, stateWords, kGroups * sizeof(uint32_t)) == 0) {
    words_.push_back(kEnd);
    return;
  }
  const size_t start = words_.size();
  // Written through a pointer into room made up front, then cut to size:
  // growing the vector word by word costs more than the encoding.
  words_.resize(start + kMaxFrameWords);
  uint32_t* out = words_.data() + start;
  if (analogChanged) {
    for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; ++k) {
      const uint32_t now = BitsOf(in[k]);
      if (now == BitsOf(state[k]) && !std::isnan(in[k])) continue;
      *out++ = (static_cast<uint32_t>(k) << 8) | kAnalog;
      *out++ = now;
      state[k] = in[k];
    }
  }
  uint32_t mask = 0;
  for (int32_t j = 0; j < kGroups; ++j)
    if (inWords[j] != stateWords[j]) {
      stateWords[j] = inWords[j];
      mask |= 1u << j;
    }
  if (mask != 0) {
    *out++ = (mask << 8) | kDigital;
    for (int32_t j = 0; j < kGroups; ++j)
      if (mask & (1u << j)) *out++ = stateWords[j];
  }
  *out++ = kEnd;
  words_.resize(static_cast<size_t>(out - words_.data()));
}

bool KSUserInputRecording::PlayFrame() {
  const size_t count = words_.size();
  const uint32_t* words = words_.data();
  size_t position = static_cast<size_t>(readPosition_ < 0 ? 0 : readPosition_);
  if (position >= count) return false;
  // Find the end of the frame first, so that a cut-off frame changes nothing.
  size_t end = position;
  bool complete = false;
  while (end < count) {
    const uint32_t word = words[end];
    const uint32_t kind = word & 0xFFu;
    if (kind == kEnd) {
      complete = true;
      break;
    }
    if (kind == kDigital)
      end += static_cast<size_t>(__builtin_popcount((word >> 8) & 0xFFu));
    else if (kind == kAnalog)
      end += 1;
    ++end;
  }
  if (!complete) {
    readPosition_ = static_cast<int32_t>(count);
    return false;
  }
  float* analog = state_.GetAnalog().data();
  uint32_t* digital = state_.GetDigital().GetWords();
  for (size_t p = position; p < end; ++p) {
    const uint32_t word = words[p];
    const uint32_t kind = word & 0xFFu;
    if (kind == kAnalog) {
      const uint32_t key = word >> 8;
      const uint32_t value = words[++p];
      if (key < static_cast<uint32_t>(KSUID::kVirtualAnalogKeyCount)) analog[key] = FloatOf(value);
    } else if (kind == kDigital) {
      const uint32_t mask = (word >> 8) & 0xFFu;
      for (int32_t j = 0; j < kGroups; ++j)
        if (mask & (1u << j)) digital[j] = words[++p];
    }
  }
  readPosition_ = static_cast<int32_t>(end + 1);
  return true;
}

float KSUserInputRecording::GetAnalog(int32_t key) const {
  return key >= 0 && key < KSUID::kVirtualAnalogKeyCount ? state_.GetAnalog().data()[key] : 0.0f;
}

bool KSUserInputRecording::GetDigital(int32_t key) const {
  return key >= 0 && key < KSUID::kVirtualDigitalKeyCount && state_.GetDigital().Test(static_cast<uint32_t>(key));
}

KSUserInputPlayerSetting::KSUserInputPlayerSetting(KSKR::KSAllocator* allocator)
    : analogKeys_(allocator), digitalKeys_(allocator) {
  analogKeys_.reserve(KSUID::kVirtualAnalogKeyCount);
  for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; ++k)
    analogKeys_.push_back(k);
  digitalKeys_.reserve(KSUID::kVirtualDigitalKeyCount);
  for (int32_t k = 0; k < KSUID::kVirtualDigitalKeyCount; ++k)
    digitalKeys_.push_back(k);
}

void KSUserInputPlayerSetting::SetExcluded(KSUT::KSVector<int32_t>& keys, int32_t key, bool excluded) {
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (*it == key) {
      if (excluded) keys.erase(it);
      return;
    }
  if (!excluded) keys.push_back(key);
}

template <class Policy>
void KSUserInputRecorder::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                              KSUserInputTraits<Policy>*, float) {
  if (active_ && !paused_) recording_.AppendFrame(device->GetWorkingData());
}

template <class Policy>
void KSUserInputPlayer::Run(KSUID::KSUserInputDeviceImpl<Policy>* device, KSUserInputMapper<Policy>*,
                            KSUserInputTraits<Policy>* traits, float) {
  if (!active_ || paused_) return;
  if (!recording_.PlayFrame()) {
    active_ = false;
    return;
  }
  const KSUserInputPlayerSetting* setting =
      traits ? traits->template GetExtensionSetting<KSUserInputPlayerSetting>(false) : &defaults_;
  KSUID::VirtualInputData& working = device->GetWorkingData();
  float* analog = working.GetAnalog().data();
  const float* recorded = recording_.GetState().GetAnalog().data();
  for (int32_t key : setting->GetAnalogKeys())
    if (key >= 0 && key < KSUID::kVirtualAnalogKeyCount) analog[key] = recorded[key];
  KSUID::DynamicBitset& digital = working.GetDigital();
  const KSUID::DynamicBitset& bits = recording_.GetState().GetDigital();
  for (int32_t key : setting->GetDigitalKeys())
    if (key >= 0 && key < KSUID::kVirtualDigitalKeyCount)
      digital.Set(static_cast<uint32_t>(key), bits.Test(static_cast<uint32_t>(key)));
}

#define KS_INPUT_RECORD_RUN(Class)                                                                                     \
  template void Class::Run(KSUID::KSUserInputDeviceImpl<KSKR::KSMultiThreadingPolicy>*,                                \
                           KSUserInputMapper<KSKR::KSMultiThreadingPolicy>*,                                           \
                           KSUserInputTraits<KSKR::KSMultiThreadingPolicy>*, float);                                   \
  template void Class::Run(KSUID::KSUserInputDeviceImpl<KSKR::KSSingleThreadingPolicy>*,                               \
                           KSUserInputMapper<KSKR::KSSingleThreadingPolicy>*,                                          \
                           KSUserInputTraits<KSKR::KSSingleThreadingPolicy>*, float)

KS_INPUT_RECORD_RUN(KSUserInputRecorder);
KS_INPUT_RECORD_RUN(KSUserInputPlayer);

} // namespace KSUI

KS_RUNTIME_CLASS(KSUI::KSUserInputRecorder, "KSUserInputRecorder");
KS_RUNTIME_CLASS_BASE(KSUI::KSUserInputRecorder, KSUID::UserInputExtension);
static const KSRF::KSConcreteConstructor<KSUI::KSUserInputRecorder, KSUT::KSMakeTypeList<KSKR::KSAllocator*>>
    recorderNew;
KS_RUNTIME_CLASS(KSUI::KSUserInputRecorderSetting, "KSUserInputRecorderSetting");
KS_RUNTIME_CLASS_BASE(KSUI::KSUserInputRecorderSetting, KSUID::UserInputExtensionSetting);

KS_RUNTIME_CLASS(KSUI::KSUserInputPlayer, "KSUserInputPlayer");
KS_RUNTIME_CLASS_BASE(KSUI::KSUserInputPlayer, KSUID::UserInputExtension);
static const KSRF::KSConcreteConstructor<KSUI::KSUserInputPlayer, KSUT::KSMakeTypeList<KSKR::KSAllocator*>> playerNew;
KS_RUNTIME_CLASS(KSUI::KSUserInputPlayerSetting, "KSUserInputPlayerSetting");
KS_RUNTIME_CLASS_BASE(KSUI::KSUserInputPlayerSetting, KSUID::UserInputExtensionSetting);

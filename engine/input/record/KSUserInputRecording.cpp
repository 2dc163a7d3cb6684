// Implements the recording's word stream, the recorder and the player, and
// registers them.
#include "engine/input/record/KSUserInputRecording.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/input/extension/UserInputExtensionDefinitions.h"

namespace KSUI {

namespace {

constexpr uint32_t kEnd = 0, kDigital = 1, kAnalog = 2;
constexpr int32_t kGroups = KSUID::kVirtualDigitalKeyCount / 32;

uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

} // namespace

KSUserInputRecording::KSUserInputRecording(KSKR::KSAllocator* allocator)
    : state_(allocator), words_(allocator), allocator_(allocator) {
  ClearState();
}

void KSUserInputRecording::ClearState() { state_.Clear(); }

void KSUserInputRecording::ResetWords(int32_t reserveWords) {
  words_.clear();
  framesEnd_ = 0;
  // A negative count becomes a huge one: the vector's length error.
  words_.reserve(static_cast<size_t>(static_cast<int64_t>(reserveWords)));
  RewindPlayback();
}

void KSUserInputRecording::Assign(const uint32_t* words, int32_t count) {
  words_.assign(words, words + (count > 0 ? count : 0));
  // Nothing is known complete yet: playback finds each frame's end as it
  // first reaches it, so a loaded recording is not walked twice.
  framesEnd_ = 0;
  RewindPlayback();
}

void KSUserInputRecording::CopyWords(const KSUserInputRecording& other) {
  if (&other == this) return;
  words_.assign(other.words_.begin(), other.words_.end());
  framesEnd_ = other.framesEnd_;
  // The read position stays, but need not start a frame of these words.
  atFrame_ = false;
}

void KSUserInputRecording::RewindPlayback() {
  readPosition_ = 0;
  atFrame_ = true;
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

// Writes an entry for each key whose bits changed or that is NaN, and takes
// its value into the state. Keys go four at a time: none to write, all four
// (a busy frame) or the mix key by key.
uint32_t* AppendAnalog(const float* in, float* state, uint32_t* out) {
  static_assert(KSUID::kVirtualAnalogKeyCount % 4 == 0);
  for (int32_t k = 0; k < KSUID::kVirtualAnalogKeyCount; k += 4) {
#if defined(__SSE2__)
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + k));
    const __m128 nowFloats = _mm_castsi128_ps(now);
    const int32_t same = _mm_movemask_ps(
        _mm_andnot_ps(_mm_cmpunord_ps(nowFloats, nowFloats), _mm_castsi128_ps(_mm_cmpeq_epi32(now, was))));
    if (same == 0xF) continue;
    if (same == 0) {
      const __m128i heads =
          _mm_setr_epi32(k << 8 | static_cast<int>(kAnalog), (k + 1) << 8 | static_cast<int>(kAnalog),
                         (k + 2) << 8 | static_cast<int>(kAnalog), (k + 3) << 8 | static_cast<int>(kAnalog));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(heads, now));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(heads, now));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(state + k), now);
      out += 8;
      continue;
    }
#endif
    for (int32_t i = k; i < k + 4; ++i) {
      const uint32_t bits = BitsOf(in[i]);
      if (bits == BitsOf(state[i]) && !std::isnan(in[i])) continue;
      *out++ = (static_cast<uint32_t>(i) << 8) | kAnalog;
      *out++ = bits;
      std::memcpy(state + i, &bits, sizeof bits);
    }
  }
  return out;
}

} // namespace

void KSUserInputRecording::AppendFrame(const KSUID::VirtualInputData& input) {
  const float* in = input.GetAnalog().data();
  float* state = state_.GetAnalog().data();
  const size_t analogBytes = sizeof(float) * KSUID::kVirtualAnalogKeyCount;
  const bool analogChanged = std::memcmp(in, state, analogBytes) != 0 || AnyNaN(in);
  const uint32_t* inWords = input.GetDigital().GetWords();
  uint32_t* stateWords = state_.GetDigital().GetWords();
  // An appended frame is complete: it extends the complete run when the
  // words before it were one.
  const bool extendsFrames = framesEnd_ == words_.size();
  if (!analogChanged && std::memcmp(inWords, stateWords, kGroups * sizeof(uint32_t)) == 0) {
    words_.push_back(kEnd);
    if (extendsFrames) framesEnd_ = words_.size();
    return;
  }
  // Encoded on the stack and appended in one piece: growing the vector word
  // by word, or clearing room for the longest frame, costs more than the
  // encoding.
  uint32_t frame[kMaxFrameWords];
  uint32_t* out = frame;
  if (analogChanged) out = AppendAnalog(in, state, out);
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
  words_.insert(words_.end(), frame, out);
  if (extendsFrames) framesEnd_ = words_.size();
}

size_t KSUserInputRecording::FindFrameEnd(size_t position) const {
  const size_t count = words_.size();
  const uint32_t* words = words_.data();
  for (size_t p = position; p < count; ++p) {
    const uint32_t word = words[p];
    const uint32_t kind = word & 0xFFu;
    if (kind == kEnd) return p;
    if (kind == kDigital)
      p += static_cast<size_t>(__builtin_popcount((word >> 8) & 0xFFu));
    else if (kind == kAnalog)
      p += 1;
  }
  return kNoFrameEnd;
}

namespace {

// An analog entry whose key is in range: the kind and the key's high bits
// tested at once.
constexpr uint32_t kAnalogInRangeMask = 0xFFFF80FFu;
static_assert(KSUID::kVirtualAnalogKeyCount == 128);

// Runs of analog entries of consecutive keys in range, as the recorder
// writes them for neighbouring keys that changed together (a busy frame is
// one run of all keys): their values go in four at a time. Each returns
// false, having stored nothing, for any other entries. The first head is
// tested alone: kind, and a key that leaves room for the whole run in range;
// the others must then be exactly the heads that follow it.
bool RunFits(uint32_t head, uint32_t length) {
  return (head & 0xFFu) == kAnalog && head <= (((KSUID::kVirtualAnalogKeyCount - length) << 8) | kAnalog);
}

#if defined(__SSE2__)
struct FourEntries {
  __m128i heads;
  __m128 values;
};

inline FourEntries LoadFour(const uint32_t* p) {
  const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(p));
  const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(p + 4));
  return FourEntries{_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                     _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline __m128i HeadsFrom(uint32_t head, int32_t first) {
  const __m128i base = _mm_set1_epi32(static_cast<int>(head));
  return _mm_add_epi32(base, _mm_setr_epi32(first << 8, (first + 1) << 8, (first + 2) << 8, (first + 3) << 8));
}

// Eight entries, reading 16 words.
bool ApplyEightConsecutive(const uint32_t* p, float* analog) {
  const uint32_t head = p[0];
  if (!RunFits(head, 8)) return false;
  const FourEntries low = LoadFour(p);
  const FourEntries high = LoadFour(p + 8);
  const __m128i same =
      _mm_and_si128(_mm_cmpeq_epi32(low.heads, HeadsFrom(head, 0)), _mm_cmpeq_epi32(high.heads, HeadsFrom(head, 4)));
  if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  float* to = analog + (head >> 8);
  _mm_storeu_ps(to, low.values);
  _mm_storeu_ps(to + 4, high.values);
  return true;
}

// Four entries, reading 8 words.
bool ApplyFourConsecutive(const uint32_t* p, float* analog) {
  const uint32_t head = p[0];
  if (!RunFits(head, 4)) return false;
  const FourEntries run = LoadFour(p);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(run.heads, HeadsFrom(head, 0))) != 0xFFFF) return false;
  _mm_storeu_ps(analog + (head >> 8), run.values);
  return true;
}
#else
bool ApplyConsecutive(const uint32_t* p, float* analog, uint32_t n) {
  const uint32_t head = p[0];
  if (!RunFits(head, n)) return false;
  for (uint32_t i = 1; i < n; ++i)
    if (p[2 * i] != head + (i << 8)) return false;
  for (uint32_t i = 0; i < n; ++i)
    std::memcpy(analog + (head >> 8) + i, p + 2 * i + 1, sizeof(float));
  return true;
}
bool ApplyEightConsecutive(const uint32_t* p, float* analog) { return ApplyConsecutive(p, analog, 8); }
bool ApplyFourConsecutive(const uint32_t* p, float* analog) { return ApplyConsecutive(p, analog, 4); }
#endif

} // namespace

size_t KSUserInputRecording::ApplyFrame(size_t position) {
  const uint32_t* words = words_.data();
  const ptrdiff_t count = static_cast<ptrdiff_t>(words_.size());
  float* analog = state_.GetAnalog().data();
  uint32_t* digital = state_.GetDigital().GetWords();
  ptrdiff_t i = static_cast<ptrdiff_t>(position);
  for (;;) {
    // Words are read ahead only while the recording holds them.
    while (i <= count - 16 && ApplyEightConsecutive(words + i, analog))
      i += 16;
    if (i <= count - 8 && ApplyFourConsecutive(words + i, analog)) {
      i += 8;
      continue;
    }
    const uint32_t word = words[i];
    if ((word & kAnalogInRangeMask) == kAnalog) {
      std::memcpy(analog + (word >> 8), words + i + 1, sizeof(float));
      i += 2;
      continue;
    }
    const uint32_t kind = word & 0xFFu;
    if (kind == kEnd) return static_cast<size_t>(i);
    ++i;
    if (kind == kAnalog) {
      ++i; // a key out of range: its value is skipped
    } else if (kind == kDigital) {
      const uint32_t mask = (word >> 8) & 0xFFu;
      if (mask == (1u << kGroups) - 1) {
        std::memcpy(digital, words + i, kGroups * sizeof(uint32_t));
        i += kGroups;
      } else {
        for (uint32_t m = mask; m != 0; m &= m - 1)
          digital[__builtin_ctz(m)] = words[i++];
      }
    }
  }
}

bool KSUserInputRecording::PlayFrame() {
  const size_t count = words_.size();
  size_t position = static_cast<size_t>(readPosition_ < 0 ? 0 : readPosition_);
  if (position >= count) return false;
  if (!atFrame_ || position >= framesEnd_) {
    // Not known to be complete: find the end of the frame first, so that a
    // cut-off frame changes nothing.
    const size_t end = FindFrameEnd(position);
    if (end == kNoFrameEnd) {
      readPosition_ = static_cast<int32_t>(count);
      return false;
    }
    if (atFrame_ && position == framesEnd_) framesEnd_ = end + 1;
  }
  readPosition_ = static_cast<int32_t>(ApplyFrame(position) + 1);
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
  std::memset(analogMask_, 0xFF, sizeof analogMask_);
  std::memset(digitalMask_, 0xFF, sizeof digitalMask_);
}

void KSUserInputPlayerSetting::SetExcluded(KSUT::KSVector<int32_t>& keys, uint32_t* mask, int32_t count, int32_t key,
                                           bool excluded) {
  const bool inRange = key >= 0 && key < count;
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (*it == key) {
      if (excluded) {
        keys.erase(it);
        if (inRange) mask[key >> 5] &= ~(1u << (key & 31));
      }
      return;
    }
  if (!excluded) {
    keys.push_back(key);
    if (inRange) mask[key >> 5] |= 1u << (key & 31);
  }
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
  const uint32_t* analogMask = setting->GetAnalogMask();
  for (int32_t w = 0; w < KSUID::kVirtualAnalogKeyCount / 32; ++w) {
    if (analogMask[w] == ~0u) {
      std::memcpy(analog + 32 * w, recorded + 32 * w, 32 * sizeof(float));
      continue;
    }
    for (uint32_t m = analogMask[w]; m != 0; m &= m - 1) {
      const int32_t key = 32 * w + __builtin_ctz(m);
      analog[key] = recorded[key];
    }
  }
  uint32_t* digital = working.GetDigital().GetWords();
  const uint32_t* bits = recording_.GetState().GetDigital().GetWords();
  const uint32_t* digitalMask = setting->GetDigitalMask();
  for (int32_t w = 0; w < kGroups; ++w)
    digital[w] = (digital[w] & ~digitalMask[w]) | (bits[w] & digitalMask[w]);
}

KS_INPUT_EXTENSION_RUN(KSUserInputRecorder);
KS_INPUT_EXTENSION_RUN(KSUserInputPlayer);

} // namespace KSUI

KS_INPUT_EXTENSION_CLASSES(KSUserInputRecorder, KSUserInputRecorderSetting, recorderNew);
KS_INPUT_EXTENSION_CLASSES(KSUserInputPlayer, KSUserInputPlayerSetting, playerNew);

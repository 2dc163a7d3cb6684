#pragma once

namespace KSUT {

class KSNonCopyable {
public:
  KSNonCopyable(const KSNonCopyable&) = delete;
  KSNonCopyable& operator=(const KSNonCopyable&) = delete;

protected:
  KSNonCopyable() = default;
  virtual ~KSNonCopyable() = default;
};

} // namespace KSUT

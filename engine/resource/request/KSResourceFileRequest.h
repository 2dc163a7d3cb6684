#pragma once
// Declares KSResourceFileRequest: a request for one file, valid when its path is not empty.
#include "engine/resource/request/KSResourceRequest.h"

namespace KSRS {

// A request for one file, valid when its path is not empty.
class KSResourceFileRequest : public KSResourceRequest {
public:
  using KSResourceRequest::KSResourceRequest;
  KSResourceFileRequest() = default;
  KSResourceFileRequest(const KSResourceFileRequest&) = default;
  KSResourceFileRequest& operator=(const KSResourceFileRequest&) = default;
  ~KSResourceFileRequest() override = default;

  bool IsValid() const override { return !GetPath().empty(); }
};

static_assert(sizeof(KSResourceFileRequest) == sizeof(KSResourceRequest), "a file request adds no field");

} // namespace KSRS

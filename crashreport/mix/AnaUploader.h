#pragma once
// AnaUploader: an uploader that an embedding program can also drive itself: fetch the enveloped
// bytes, send them its own way, then report the result.

#include <optional>

#include "crashreport/util/AnalyticsError.h"
#include "platform/foundation/Data.h"

class AnaUploader {
 public:
  virtual ~AnaUploader() = default;
  virtual std::optional<platform::Data> getUploadData(bool cleanNow, AnaErrorOut error) = 0;
  virtual bool uploadFinishWithResult(bool accepted, AnaErrorOut error) = 0;
  virtual bool doUpload() { return false; }
};

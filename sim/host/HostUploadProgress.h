#pragma once
// The app's running upload as the host shows it: a line in the host's log for every progress
// report and at the end ("upload 2: 45% (4718592 of 10485760 bytes)", "upload 2: done"), and the
// latest report as the "upload_progress" state ({"index","type","sent","total","percent",
// "finished","succeeded"}, null before any upload), which the script runner shows as a bar.

#include <string>

#include "platform/foundation/Value.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

class HostUploadProgress {
 public:
  // Follows the app's uploader from now on (replacing any earlier follower).
  static void install();
  static platform::Value state();
  // The latest percentage alone, for waiting on ("upload_percent" at_least 100); -1 before any upload.
  static platform::Value percent();
  static std::string line(const SNSFileUploader::Progress& progress);
};

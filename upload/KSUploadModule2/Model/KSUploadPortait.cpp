/*
 * Encodes a default HeadDesc as the portrait's description; this description ignores portaitType
 * and subid.
 */
#include "upload/KSUploadModule2/Model/KSUploadPortait.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

platform::Data KSUploadPortait::generateDescription() {
  FileUpload::HeadDesc desc;  // always {0, 0}
  return encodeUploadEnvelope("head", "HeadDesc", desc);
}

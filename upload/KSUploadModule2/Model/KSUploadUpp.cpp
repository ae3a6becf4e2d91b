/*
 * Builds the application-package upload's description, a record holding only the appid, and packs
 * it with encodeUploadEnvelope under "upp" and "UploadUppInfoReq".
 */
#include "upload/KSUploadModule2/Model/KSUploadUpp.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

platform::Data KSUploadUpp::generateDescription() {
  FileUpload::UploadUppInfoReq req;
  req.appid = appid;
  return encodeUploadEnvelope("upp", "UploadUppInfoReq", req);
}

/*
 * Builds the voice upload's description record from the account number narrowed to 32 bits, the
 * sound format, a flag fixed at 1 and the voice length, and packs it with encodeUploadEnvelope
 * under "sound" and "UploadReq".
 */
#include "upload/KSUploadModule2/Model/KSUploadSound.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

platform::Data KSUploadSound::generateDescription() {
  Sound::UploadReq req;
  req.uin = static_cast<uint32_t>(uin);
  req.soundFmt = soundFmt;
  req.soundFlag = 1;
  req.voiceLen = voiceLen;
  return encodeUploadEnvelope("sound", "UploadReq", req);
}

// Pasteboard bytes read as an exchange record: the first byte picks the system version's layout,
// the rest is the entry; a record that parses is turned into every request and response form.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Pasteboard.h"
#include "share/AppCommunicate.h"
#include "share/AppCommunicateData.h"
#include "share/ParleyApiUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool modern = data[0] & 1;
  ParleyApiUtil::resetForTesting();
  ParleyApiUtil::setSystemVersion(modern ? "7.0" : "6.1");
  platform::Pasteboard::resetForTesting();
  platform::Data entry(data + 1, data + size);
  if (modern) {
    platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(entry, AppCommunicate::kPasteboardType);
  } else {
    AppCommunicate::getDataPasteboard()->setDataForPasteboardType(entry, AppCommunicate::kPasteboardType);
    AppCommunicate::getFilePasteboard()->setDataForPasteboardType(platform::Data(data, data + size / 2),
                                                                  AppCommunicate::kPasteboardType);
  }
  auto record = AppCommunicate::appCommunicateDataForAppID("pyfuzz");
  if (!record) return 0;
  (void)record->DataToReq();
  (void)record->DataToResp();
  (void)record->mediaMessage();
  (void)record->mediaInternalMessage();
  (void)record->authRequest();
  (void)record->authResp();
  (void)record->textMessage();
  return 0;
}

/*
 * Serialises the user-info request body: setDataToBuffer copies the object's fields into a
 * userinfo::UserInfoPackage through createUVOModel and writes that struct to the output stream.
 */
#include "crashreport/userinfo/AnaUserInfoPackage.h"

#include "platform/foundation/Log.h"

void AnaUserInfoPackage::setDataToBuffer(analyticstarn::OutputStream* out) {
  // With no stream nothing is written; only a log line is left.
  if (!out) {
    TWYN_LOG_ERROR("ERROR: AnaUserInfoPackage setDataToBuffer meet nil bout");
    return;
  }
  userinfo::UserInfoPackage model;
  createUVOModel(model);
  model.writeTo(*out);
}

void AnaUserInfoPackage::createUVOModel(userinfo::UserInfoPackage& model) const {
  model.guid = guid.value_or("");
  model.processName = proceName.value_or("");
  model.imei = imei.value_or("");
  model.mac = mac.value_or("");
  // Cleared first so a reused model keeps no entries from an earlier fill.
  model.valueMap.clear();
  for (const auto& [key, value] : valueMap.dictionary()) {
    // Only text keys are kept; values that are neither text nor number are dropped.
    if (!key.isString()) continue;
    std::string text;
    if (value.isString()) {
      text = value.string();
    } else if (value.isNumber()) {
      text = value.description();
    } else {
      continue;
    }
    // Stored as raw bytes with no terminator.
    model.valueMap[key.string()] = std::vector<char>(text.begin(), text.end());
  }
}

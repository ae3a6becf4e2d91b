/*
 * Wraps requests into envelope bytes and unwraps reply bytes into responses. createReqData copies
 * the request into the wire model. It then compresses and enciphers a non-empty body, stores the
 * model under the key name and encodes a packet stamped with the next request id. createRespPkg
 * decodes the packet, then deciphers and inflates the body as its type fields say. createRspData
 * runs that and builds the response object from the result. The request counter is the only state
 * these calls share.
 */
#include "crashreport/protocol/AnaUvoWrapHelper.h"

#include <atomic>
#include <exception>

#include "crashreport/analyticsuvo/UniPacket.h"
#include "crashreport/protocol/RequestPackage.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "crashreport/util/AnaErrorPopulator.h"
#include "crashreport/util/AnaZipUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Log.h"

namespace {
// The counter is atomic, so concurrent senders each receive a distinct id.
std::atomic<int32_t> gRequestCounter{0};

// Joins a fixed prefix with an exception message, e.g. "error encode req packet " followed by
// what().
std::string format7(const char* head, const char* what) {
  return std::string(head) + what;
}
}  // namespace

int32_t AnaUvoWrapHelper::nextRequestId() {
  // fetch_add returns the value before the increment, so ids run 0, 1, 2, …
  return gRequestCounter.fetch_add(1);
}
void AnaUvoWrapHelper::resetRequestCounterForTesting() {
  gRequestCounter = 0;
}

std::optional<platform::Data> AnaUvoWrapHelper::createReqData(const NSRequestPackage& request,
                                                              const std::optional<std::string>& reqKey,
                                                              const std::optional<std::string>& reqServant,
                                                              const std::optional<std::string>& reqFunc, int32_t zipAlg,
                                                              int32_t encAlg, const std::optional<std::string>& encKey,
                                                              AnaErrorOut error) {
  // The names are checked in order, and the first missing one sets code 8 before anything is
  // built.
  if (!reqKey) {
    AnaErrorPopulator::populateError(error, 8, "error requestKey is nil ");
    return std::nullopt;
  }
  if (!reqServant) {
    AnaErrorPopulator::populateError(error, 8, "error requestServant is nil ");
    return std::nullopt;
  }
  if (!reqFunc) {
    AnaErrorPopulator::populateError(error, 8, "error requestFunc is nil ");
    return std::nullopt;
  }
  common::RequestPackage model;
  try {
    // createUVOModel can throw while serializing the body; that becomes code 7.
    request.createUVOModel(model);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: create uvo request protocol meet crash {}", e.what());
    AnaErrorPopulator::populateError(error, 7, format7("error create req uvo model ", e.what()));
    return std::nullopt;
  }
  // An empty body skips both compression and the cipher, and the type fields keep the values
  // copied from the request.
  if (!model.sBuffer.empty()) {
    // A missing encKey becomes an empty key, which is used whenever encAlg is given explicitly.
    std::string key = encKey.value_or("");
    if (zipAlg == -1) zipAlg = AnaZipUtil::kGZip;
    // With encAlg -1 the default request key replaces encKey even when encKey was supplied.
    if (encAlg == -1) {
      encAlg = AnaEncryptUtil::kDES;
      key = AnalyticsSettings::defaultRequestKey();
    }
    auto zip = AnaZipUtil::getAnaZipUtil(zipAlg);
    // An algorithm number with no utility fails with code 5 before anything is sent.
    if (!zip) {
      AnaErrorPopulator::populateError(error, 5, "error got zip util");
      return std::nullopt;
    }
    platform::ByteView body(reinterpret_cast<const uint8_t*>(model.sBuffer.data()), model.sBuffer.size());
    auto zipped = zip->zip(body);
    // The zip mark is set as soon as zipping ran, before the cipher lookup can still fail.
    model.zipType = static_cast<int8_t>(zipAlg);
    auto cipher = AnaEncryptUtil::getEncrypt(encAlg);
    if (!cipher) {
      AnaErrorPopulator::populateError(error, 5, "error got encrypt util");
      return std::nullopt;
    }
    // A body that did not compress is not sent under the gzip mark.
    std::optional<platform::Data> sealed;
    if (zipped) sealed = cipher->encrypt(*zipped, key);
    model.encryType = static_cast<int8_t>(encAlg);
    // An empty ciphertext counts as failure too, also with code 5.
    if (!sealed || sealed->empty()) {
      TWYN_LOG_ERROR("ERROR: error encrypt or zip data");
      AnaErrorPopulator::populateError(error, 5, "error encrypt or zip data");
      return std::nullopt;
    }
    // The model's body is replaced by the compressed, enciphered bytes.
    model.sBuffer.assign(sealed->begin(), sealed->end());
  }
  try {
    analyticsuvo::UniPacket packet;
    // An id is consumed even if encoding below throws.
    packet.iRequestId = nextRequestId();
    packet.sServantName = *reqServant;
    packet.sFuncName = *reqFunc;
    // The model is stored under the attribute named by reqKey; the reply must be read under the
    // matching name.
    packet.put(*reqKey, model);
    std::vector<char> bytes;
    packet.encode(bytes);
    return platform::Data(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: create uvo request protocol meet crash {}", e.what());
    AnaErrorPopulator::populateError(error, 7, format7("error encode req packet ", e.what()));
    return std::nullopt;
  }
}

int32_t AnaUvoWrapHelper::createRespPkg(common::ResponsePackage& package, platform::ByteView data,
                                        const std::optional<std::string>& rspKey,
                                        const std::optional<std::string>& encPubKey, AnaErrorOut error) {
  if (!rspKey) {
    AnaErrorPopulator::populateError(error, 8, "error requestKey is nil ");
    return -1;
  }
  try {
    analyticsuvo::UniPacket packet;
    // The size is narrowed to uint32_t for the packet decoder.
    packet.decode(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()));
    packet.get(*rspKey, package);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: create uvo response protocol meet crash {}", e.what());
    AnaErrorPopulator::populateError(error, 7, format7("error decode rsp packet ", e.what()));
    return -1;
  }
  // An empty body returns success with no cipher or zip step.
  if (package.sBuffer.empty()) return 0;
  // With no encPubKey, the default reply key is used.
  std::string key = encPubKey.value_or(AnalyticsSettings::defaultReplyKey());
  platform::Data body(package.sBuffer.begin(), package.sBuffer.end());
  bool ran = false;
  std::optional<platform::Data> deciphered;
  std::optional<platform::Data> result;
  // A type of -1 leaves the decrypt step out; any other type without a cipher utility returns -1.
  if (package.encryType != -1) {
    auto cipher = AnaEncryptUtil::getEncrypt(package.encryType);
    if (!cipher) {
      AnaErrorPopulator::populateError(error, 5, "error got encrypt util");
      return -1;
    }
    deciphered = cipher->decrypt(body, key);
    // result starts as the decrypted bytes, so with no zip step these are the final body.
    result = deciphered;
    ran = true;
  }
  if (package.zipType != -1) {
    auto zip = AnaZipUtil::getAnaZipUtil(package.zipType);
    if (!zip) {
      AnaErrorPopulator::populateError(error, 5, "error got zip util");
      return -1;
    }
    // If decryption yielded nothing, the raw body is inflated instead.
    result = zip->unzip(deciphered ? *deciphered : body);
    ran = true;
  }
  // When both types are -1, the body is left as received.
  if (!ran) return 0;
  // This path still returns 0 with the error set, and package.sBuffer keeps the unopened bytes.
  if (!result || result->empty()) {
    TWYN_LOG_ERROR("ERROR: error decrypt or unzip data");
    AnaErrorPopulator::populateError(error, 5, "error encrypt or zip data");
    return 0;
  }
  package.sBuffer.assign(result->begin(), result->end());
  return 0;
}

std::shared_ptr<NSResponsePackage> AnaUvoWrapHelper::createRspData(platform::ByteView data,
                                                                   const std::optional<std::string>& rspKey,
                                                                   const std::optional<std::string>& encPubKey,
                                                                   AnaErrorOut error) {
  common::ResponsePackage package;
  std::optional<AnalyticsError> failure;
  // The failure is captured locally so it can be inspected even when the caller passed no error
  // slot; the return code is ignored.
  createRespPkg(package, data, rspKey, encPubKey, &failure);
  if (failure) {
    // The error is copied out only when the caller supplied a slot.
    if (error) *error = failure;
    // The fields read so far, without a body made from bytes that were not opened.
    package.cmd = 0;
    return NSResponsePackage::initWithUVOModel(package);
  }
  try {
    // An exception while building the local model gives code 7 and a null result.
    return NSResponsePackage::initWithUVOModel(package);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: create uvo response protocol meet crash {}", e.what());
    AnaErrorPopulator::populateError(error, 7, format7("error create rsp local model ", e.what()));
    return nullptr;
  }
}

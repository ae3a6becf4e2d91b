/*
 * Builds the log service's POST request once, then packs and posts log packages. makeLogPkg nests
 * two ciphers. The inner block goes under the ST ticket's key, or the default log key. Uin, appid,
 * the ticket and that cipher then go under a fresh random key, which leads the package in clear.
 * uploadLogPkg copies the stored request, attaches the package, and runs the blocking send on a
 * new serial queue, so uploads never wait on one another.
 */
#include "KynSDK/extern/OrvoSDK/Log/UploadLogFile.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"
#include "platform/net/URLConnection.h"

UploadLogFile::UploadLogFile() {
  platform::URLRequest request("http://" + OrvoSdkSettings::logServiceHost() + kPath,
                               platform::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);
  request.setHTTPMethod("POST");
  urlRequest_value_ = std::move(request);
}

platform::URLRequest UploadLogFile::urlRequest_() const {
  std::lock_guard lock(mutex_);
  return urlRequest_value_;
}

void UploadLogFile::setUrlRequest_(platform::URLRequest request) {
  std::lock_guard lock(mutex_);
  urlRequest_value_ = std::move(request);
}

platform::Data UploadLogFile::makeLogPkg(int32_t type, platform::ByteView data, uint32_t uin, uint32_t appid,
                                         const std::shared_ptr<MemSig>& st, int64_t createTime) const {
  std::shared_ptr<MemSig> ticket = st;
  // The key-length check also guards the copy of kOrvoTeaKeyLength key bytes below; a ticket
  // failing either check is treated as absent, so the default key and an empty ticket field are
  // used.
  if (ticket && (ticket->sig().size() > kMaxSigLength || ticket->sigKey().size() < kOrvoTeaKeyLength)) {
    ORVO_LOG(2, "OrvoLoginSDK.UploadLogFile: ST ticket not usable (siglen={}, keylen={}), sent without it",
             ticket->sig().size(), ticket->sigKey().size());
    ticket.reset();
  }

  platform::Data inner;
  inner.reserve(kInnerHeadLength + data.size());
  // The magic number is the package's one little-endian field.
  for (int shift = 0; shift < 32; shift += 8) inner.push_back(static_cast<uint8_t>(kMagic >> shift));
  orvoAppendU32(inner, 0);
  // The length counts the 33-byte head (six u32 fields, the type byte, eight zero bytes) plus the
  // log bytes: 100 log bytes give 133.
  orvoAppendU32(inner, static_cast<uint32_t>(data.size() + kInnerHeadLength));
  orvoAppendU32(inner, uin);
  orvoAppendU32(inner, appid);
  // Only the low 32 bits of the creation time are kept.
  orvoAppendU32(inner, static_cast<uint32_t>(createTime));
  // The type's low byte: 1 for a day file, 0 for a login-process record.
  inner.push_back(static_cast<uint8_t>(type));
  inner.insert(inner.end(), 8, 0);
  platform::append(inner, data);

  // Only the first kOrvoTeaKeyLength bytes of the ticket's key are used.
  platform::Data key = ticket ? platform::Data(ticket->sigKey().begin(), ticket->sigKey().begin() + kOrvoTeaKeyLength)
                              : platform::dataFromString(OrvoSdkSettings::defaultLogKey());
  auto innerCipher = lumoEncryptData(inner, key);

  platform::Data middle;
  orvoAppendU32(middle, uin);
  orvoAppendU32(middle, appid);
  if (ticket) {
    orvoAppendBytes16(middle, ticket->sig());
  } else {
    // No ticket: a zero length and no ticket bytes follow uin and appid.
    orvoAppendU16(middle, 0);
  }
  // When the inner cipher yields nothing, no inner bytes are appended.
  if (innerCipher) platform::append(middle, *innerCipher);

  platform::Data outerKey(kOrvoTeaKeyLength);
  // A new outer key for every package; the receiver reads it from the package's first bytes.
  orvo_random_key(outerKey.data(), kOrvoTeaKeyLength);
  auto outer = lumoEncryptData(middle, outerKey);
  platform::Data package = outerKey;
  // The package is the clear key followed by the outer cipher, if there is one.
  if (outer) platform::append(package, *outer);
  return package;
}

void UploadLogFile::uploadLogPkg(platform::Data pkg, std::function<void()> onSuccess, std::function<void()> onFailure) {
  // Every upload sends its own copy of the request, so concurrent uploads never share a body.
  platform::URLRequest request = urlRequest_();
  request.setHTTPBody(std::move(pkg));
  auto queue = platform::DispatchQueue::createSerial(kQueueLabel);
  // The task holds the queue, the request and the callbacks until it ends.
  queue->async([queue, request = std::move(request), onSuccess = std::move(onSuccess),
                onFailure = std::move(onFailure)]() mutable {
    platform::HTTPURLResponse response;
    platform::NetError error;
    auto body = platform::URLConnection::sendSynchronousRequest(request, &response, &error);
    // No body counts as status 0 and takes the failure path.
    int32_t status = body ? response.statusCode() : 0;
    if (status >= 200 && status <= 299) {
      ORVO_LOG(4, "OrvoLoginSDK.UploadLogFile: upload success. http response.statusCode: {}", status);
      if (onSuccess) onSuccess();
    } else {
      ORVO_LOG(4, "OrvoLoginSDK.UploadLogFile: upload err!!! http response.statusCode: {}", status);
      if (onFailure) onFailure();
    }
    // Drop what the task holds here, on the queue, before the queue itself goes.
    onSuccess = nullptr;
    onFailure = nullptr;
    // Releasing the queue last, inside its own task, keeps it alive until the task body has
    // finished.
    queue.reset();
  });
}

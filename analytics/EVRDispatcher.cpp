/*
 * Turns events into HTTP POSTs to the statistics server. sendEvent checks one event's length and
 * passes it to send, which joins texts into a JSON array and runs the request on the queue.
 * nsRequest frames the body with frameBody, posts it synchronously and deciphers the reply. A
 * reply that is a JSON object is handed to the configuration holder.
 */
#include "analytics/EVRDispatcher.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

#include "analytics/EVRConfig.h"
#include "analytics/EVRDataConfigHolder.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRLog.h"
#include "analytics/EVRWork.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/net/URLConnection.h"

namespace {
std::mutex gEVRDispatcherInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVRDispatcher>> gEVRDispatcherInstanceHolder;
constinit std::shared_ptr<EVRDispatcher>& gEVRDispatcherInstance = *gEVRDispatcherInstanceHolder;

// Byte-wise ASCII lower-casing, so header values match in any case.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

std::shared_ptr<EVRDispatcher> EVRDispatcher::getInstance() {
  std::lock_guard lock(gEVRDispatcherInstanceMutex);
  // Made on first use, unlike the configuration holder, which only initSingleton makes.
  if (!gEVRDispatcherInstance) gEVRDispatcherInstance = std::make_shared<EVRDispatcher>();
  return gEVRDispatcherInstance;
}

void EVRDispatcher::resetForTesting() {
  std::lock_guard lock(gEVRDispatcherInstanceMutex);
  gEVRDispatcherInstance.reset();
}

EVRDispatcher::EVRDispatcher() : queue_(platform::DispatchQueue::createSerial("HttpDispatcher")) {}

void EVRDispatcher::sendEvent(const EVREventPtr& event, Callback callback) {
  // A null event counts as sent, so a caller waiting on the callback still goes on.
  if (!event) {
    if (callback) callback(true);
    return;
  }
  std::string text = event->toJsonString();
  // Measured in UTF-16 code units, not bytes: "é" is two bytes but one unit.
  size_t length = EVRHelper::utf16Length(text);
  // Empty text means encoding failed. That event, and an overlong event of any type but error, is
  // dropped yet reported as sent.
  if (text.empty() ||
      (length > EVRConfig::getInstance().maxReportEventLength() && event->getType() != EVREvent::kErrorType)) {
    EVR_LOG_ERROR("[ERROR]Too large event content length to report:{}", length);
    if (callback) callback(true);
    return;
  }
  send({std::move(text)}, std::move(callback));
}

void EVRDispatcher::send(std::vector<std::string> texts, Callback callback) {
  // An empty batch never calls its callback.
  if (texts.empty()) return;
  // Holding self keeps the dispatcher alive until the queued work runs, even after
  // resetForTesting.
  EVRWork::async(queue_, [self = shared_from_this(), texts = std::move(texts), callback = std::move(callback)] {
    try {
      // Each text is one event's JSON object, so texts {"a":1} and {"b":2} give the body
      // [{"a":1},{"b":2}].
      std::string body = "[";
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) body += ",";
        body += texts[i];
      }
      body += "]";
      std::optional<platform::Data> reply;
      bool ok = self->nsRequest(platform::dataFromString(body), &reply);
      if (!ok) {
        if (callback) callback(false);
        return;
      }
      EVR_DEBUG("Send stat request success");
      // Success is reported before the reply is read; a reply that fails to parse does not turn it
      // into failure.
      if (callback) callback(true);
      if (!reply) return;
      std::string error;
      auto decoded = platform::Json::parse(platform::ByteView(*reply), &error);
      if (!decoded) {
        EVR_LOG_ERROR("Decode JSON error :{}", error);
      } else if (decoded->isDictionary()) {
        EVR_DEBUG("Success decode JSON");
        // Without a holder, that is before initSingleton, the reply's configuration is dropped.
        if (auto holder = EVRDataConfigHolder::getInstance()) holder->updateOnlineConfig(*decoded);
      } else {
        EVR_LOG_ERROR("Not NSDictionary for decoded object:{}", decoded->isArray() ? "array" : "value");
      }
    } catch (const std::exception& e) {
      EVR_LOG_ERROR("Caught {}{}", "std::exception", e.what());
    }
  });
}

// E.g. a 1000-byte text is gzipped behind the prefix 00 00 03 E8 (its uncompressed length,
// big-endian) and goes as "rc4,gzip". A 100-byte text goes as is with "rc4". RC4 covers the prefix
// too.
std::optional<platform::Data> EVRDispatcher::frameBody(const platform::Data& text, std::string* contentEncoding) {
  platform::Data body;
  if (text.size() < kCompressFrom) {
    body = text;
    if (contentEncoding) *contentEncoding = "rc4";
  } else {
    platform::Data compressed;
    if (EVRHelper::GZip(text, &compressed) != 0) return std::nullopt;
    auto length = static_cast<uint32_t>(text.size());
    body = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length)};
    platform::append(body, compressed);
    if (contentEncoding) *contentEncoding = "rc4,gzip";
  }
  EVRHelper::ChiperRC4(body);
  return body;
}

bool EVRDispatcher::nsRequest(const platform::Data& body, std::optional<platform::Data>* response) {
  EVR_DEBUG("Send stat events to access server.");
  EVRConfig& config = EVRConfig::getInstance();
  // The configured report URL, else the default one.
  platform::URLRequest request(config.statReportURL().value_or(EVRConfig::kDefaultReportURL));
  request.setHTTPMethod("POST");
  request.setTimeoutInterval(kTimeoutSeconds);
  request.setValue("keep-alive", "Connection");
  request.setValue("json", "Content-Type");
  std::string encoding;
  auto framed = frameBody(body, &encoding);
  if (!framed) {
    EVR_LOG_ERROR("Failed to gzip data.");
    return false;
  }
  request.setValue(encoding, "Content-Encoding");
  request.setHTTPBody(std::move(*framed));

  platform::HTTPURLResponse head;
  platform::NetError error;
  // Blocks this thread until a reply or a failure.
  auto reply = platform::URLConnection::sendSynchronousRequest(request, &head, &error);
  if (!reply) {
    EVR_LOG_ERROR("Failed to send request for reason:{}", error.description());
    return false;
  }
  // Any status other than 200, other 2xx included, is a failure, and its body is only logged.
  if (head.statusCode() != 200) {
    EVR_LOG_ERROR("Receive invalid response:{}", head.statusCode());
    if (!reply->empty()) EVR_LOG_ERROR("[ERROR]{}", platform::stringFromData(*reply));
    return false;
  }
  // Deciphered only when the reply's Content-Encoding contains rc4 in any case, e.g. "RC4".
  if (!reply->empty() &&
      lower(head.valueForHTTPHeaderField("Content-Encoding").value_or("")).find("rc4") != std::string::npos) {
    EVRHelper::ChiperRC4(*reply);
  }
  EVR_DEBUG("Report response content is {} with length:{}", platform::stringFromData(*reply), reply->size());
  if (response) {
    // An empty body gives no response but still success.
    if (reply->empty()) {
      response->reset();
    } else {
      *response = std::move(*reply);
    }
  }
  return true;
}

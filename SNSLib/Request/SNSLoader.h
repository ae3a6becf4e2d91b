#pragma once
// SNSLoader: what moves the bytes of one request (the long connection, the account channel, plain
// HTTP), and SNSLoaderDelegate: who hears how it ended. A loader reports on the main thread.

#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"

class SNSLoader;
class SNSRequestProtocol;

class SNSLoaderDelegate {
 public:
  virtual ~SNSLoaderDelegate() = default;
  virtual void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& data) = 0;
  virtual void loaderDidError(SNSLoader& loader) = 0;
  // Optional: each answers false when the delegate does not take the call.
  virtual bool loaderBytesLoaded(SNSLoader& /*loader*/, int64_t /*loaded*/, int64_t /*total*/) { return false; }
  virtual bool loaderDidTimeout(SNSLoader& /*loader*/) { return false; }
};

class SNSLoader {
 public:
  virtual ~SNSLoader() = default;
  virtual void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) = 0;
  // The result code of the last exchange.
  virtual int32_t code() const = 0;
  // Abandons the exchange.
  virtual void close() = 0;
  virtual std::shared_ptr<SNSRequestProtocol> requestProtocol() const = 0;
  virtual int32_t uniqueIdentifier() const = 0;
  virtual bool idle() const = 0;
  virtual std::shared_ptr<SNSLoaderDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<SNSLoaderDelegate> delegate) = 0;
  // Whether the last exchange's error was the loader refusing the reply itself (more bytes than
  // it takes): the same address would bring the same reply, unlike a network failure.
  virtual bool bodyRefused() const { return false; }
};

#pragma once
// SNSHttpRequestItem: one request of the HTTP queue: its loader, the caller, and what to send.

#include <memory>

class SNSLoader;
class SNSLoaderDelegate;
class SNSRequestProtocol;

class SNSHttpRequestItem {
 public:
  std::shared_ptr<SNSLoader> loader;
  std::shared_ptr<SNSLoaderDelegate> delegate;
  std::shared_ptr<SNSRequestProtocol> requestProtocol;
  bool running = false;
};

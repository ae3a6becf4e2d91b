#pragma once
// CommunicateMethod: a transport engine: one exchange at a time, outcomes through the delegate.

#include <cstdint>
#include <memory>

#include "crashreport/network/AnaCommunicationRequestDelegate.h"
#include "crashreport/protocol/NSRequestPackage.h"

class CommunicateMethod {
 public:
  virtual ~CommunicateMethod() = default;
  // timeout: seconds of silence allowed (0: 30 on Wi-Fi, 60 otherwise).
  virtual void communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                         std::weak_ptr<AnaCommunicationRequestDelegate> delegate, int32_t timeout) = 0;
};

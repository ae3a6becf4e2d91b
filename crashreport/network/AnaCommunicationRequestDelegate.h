#pragma once
// AnaCommunicationRequestDelegate: what a transport engine tells its handler: one failure or the
// decoded reply (possibly none). Both optional.

#include <memory>

#include "crashreport/protocol/NSResponsePackage.h"
#include "crashreport/util/AnalyticsError.h"

class AnaCommunicationRequestDelegate {
 public:
  virtual ~AnaCommunicationRequestDelegate() = default;
  virtual void failWithError(const AnalyticsError& /*error*/) {}
  virtual void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& /*response*/) {}
};

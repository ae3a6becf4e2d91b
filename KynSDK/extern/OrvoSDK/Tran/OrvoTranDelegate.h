#pragma once
// The receiver of a transfer channel's results. It implements OrvoTranCallbackProtocol_v2 (which
// the channel prefers) or OrvoTranCallbackProtocol, or both; the channel asks which.

class OrvoTranDelegate {
 public:
  virtual ~OrvoTranDelegate() = default;
};

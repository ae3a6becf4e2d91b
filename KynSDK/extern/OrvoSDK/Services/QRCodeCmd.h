#pragma once
class QRCodeCmd {
 public:
  virtual ~QRCodeCmd() = default;
};

#pragma once
// IPSpeedInfo: one address of the speed test and its measurements. While a phase runs its field
// holds the phase's start (absolute seconds); when the phase ends, the elapsed seconds.

#include <cstdint>
#include <optional>
#include <string>

class IPSpeedInfo {
 public:
  // ret: 1 answered over TCP, 2 answered over HTTP, otherwise the HTTP stream's error code.
  static constexpr int16_t kRetTCP = 1;
  static constexpr int16_t kRetHTTP = 2;

  IPSpeedInfo() = default;
  IPSpeedInfo(std::string ip, bool isDomain, int16_t port) : ip_(std::move(ip)), isDomain_(isDomain), port_(port) {}

  // The four times set to 0.
  void clearTimes() { connect_ = upStream_ = accepty_ = downStream_ = 0; }
  // "ip = %@, port = %d, connect = %f, upstream = %f, downstream = %f, accecptuy = %f, lbs = %@"
  std::string description() const;

  const std::string& ip() const { return ip_; }
  void setIp(std::string v) { ip_ = std::move(v); }
  bool isDomain() const { return isDomain_; }
  void setIsDomain(bool v) { isDomain_ = v; }
  int16_t port() const { return port_; }
  void setPort(int16_t v) { port_ = v; }
  double connect() const { return connect_; }
  void setConnect(double v) { connect_ = v; }
  double upStream() const { return upStream_; }
  void setUpStream(double v) { upStream_ = v; }
  double accepty() const { return accepty_; }
  void setAccepty(double v) { accepty_ = v; }
  double downStream() const { return downStream_; }
  void setDownStream(double v) { downStream_ = v; }
  const std::optional<std::string>& lbs() const { return lbs_; }
  void setLbs(std::optional<std::string> v) { lbs_ = std::move(v); }
  int16_t ret() const { return ret_; }
  void setRet(int16_t v) { ret_ = v; }

 private:
  std::string ip_;
  bool isDomain_ = false;
  int16_t port_ = 0;
  double connect_ = 0;
  double upStream_ = 0;
  double accepty_ = 0;
  double downStream_ = 0;
  std::optional<std::string> lbs_;
  int16_t ret_ = 0;
};

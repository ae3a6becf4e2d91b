/*
 * Formats a candidate as one log line of "name:value " pairs, printing "(null)" for empty strings.
 */
#include "upload/KSUploadModule2/IP/KSUpIpInfo.h"

std::string KSUpIpInfo::description() const {
  auto text = [](const std::string& s) { return s.empty() ? std::string("(null)") : s; };
  std::string out;
  out += "domain:" + text(domain) + " ";
  out += "ipStatus:" + std::to_string(ipStatus) + " ";
  out += "ipValue:" + std::to_string(ipValue) + " ";
  out += "ipType:" + std::to_string(ipType) + " ";
  out += "protocol:" + std::to_string(protocol) + " ";
  out += "carrierType:" + std::to_string(carrierType) + " ";
  out += "carrierName:" + text(carrierName) + " ";
  out += "port:" + std::to_string(port) + " ";
  out += "ip:" + text(ip) + " ";
  return out;
}


#pragma once
// The network service's text tables: error texts of its own codes, names of network types
// (operators), send results, socket errors and address sources. Each lookup walks its table from
// the first row and answers a copy of the first matching text, or "" when no row matches. The
// tables are constant and safe from any thread.

#include <cstdint>
#include <string>

class HxpTextTables {
 public:
  // Socket errors of the service's connections.
  enum SocketError : int32_t {
    EErrSocketReset = 104,
    EErrTimeout = 103,
    EErrSocketSendErr = -1,
    EErrUnderFlow = 101,
    EErrOverFlow = 100,
    EErrSocketError = 105,
    EErrSocketNoRouteToHost = 106,
  };
  // How a server address was obtained (the IpPrinciple of a connection).
  enum AddressSource : int32_t { Unknow = 0, IpList = 1, Redirect = 2, Latest = 3, DNS = 4, Backup = 5, CDN = 6 };
  // Network types: 0 none recognised, 1 to 3 the three mobile carriers, 4 Wi-Fi.
  enum Operator : int32_t {
    OperatorUnknown = 0,
    OperatorCmcc = 1,
    OperatorUnicom = 2,
    OperatorCmct = 3,
    OperatorWifi = 4
  };
  // Send states of a request.
  enum SendResult : int32_t {
    ESendResult_Unknown = 0,
    ESendResult_ToSend = 1,
    ESendResult_Success = 2,
    ESendResult_Failed = 3,
    ESendResult_Timeout = 4,
  };

  // "请求成功" for 0, "业务无数据返回" for -807, ...
  static std::string errorText(int32_t code);
  // "unknow", "cmcc", "unicom", "cmct", "wifi".
  static std::string operatorName(int32_t code);
  // "ESendResult_Unknown" ... "ESendResult_Timeout".
  static std::string sendResultName(int32_t code);
  // "EErrSocketReset" ...
  static std::string socketErrorName(int32_t code);
  // "Unknow", "IpList", "Redirect", "Latest", "DNS", "Backup", "CDN".
  static std::string addressSourceName(int32_t code);
};

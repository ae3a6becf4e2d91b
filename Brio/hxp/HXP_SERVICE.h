#pragma once
// The network service's own command bodies (namespace HXP_SERVICE): login, logoff, handshake,
// heartbeat, push registration, server lists, settings and speed tests. Each travels bare in the
// BusiBuff of an outer structure (HXP_PROTOCAL.h). Fields are (tag, type, name, default,
// required when read); the bodies the client only writes read every field as optional.

#include <string>
#include <vector>

#include "Brio/tarn/BrioStruct.h"

namespace HXP_SERVICE {

// "kyn.login" body: the stored uid.
#define KYN_CMD_LOGIN_REQ(F)                  \
  F(0, std::vector<char>, Uid, , false)       \
  F(1, std::vector<char>, Reserved1, , false) \
  F(2, int, Reserved2, 0, false)              \
  F(3, std::string, Reserved3, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdLoginReq, KYN_CMD_LOGIN_REQ)

// "kyn.login" answer; the login succeeds only with a GtKeyB2 and a B2.
#define KYN_CMD_LOGIN_RSP(F)                  \
  F(0, std::vector<char>, GtKeyB2, , false)   \
  F(1, std::vector<char>, B2, , false)        \
  F(2, std::vector<char>, Reserved2, , false) \
  F(3, std::string, Uid, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdLoginRsp, KYN_CMD_LOGIN_RSP)

// "kyn.logoff" body.
#define KYN_CMD_LOGIN_OFF(F)            \
  F(0, std::vector<char>, Uid, , false) \
  F(1, std::string, Reserved1, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdLoginOff, KYN_CMD_LOGIN_OFF)

// Connection facts sent with the handshake and the heartbeat.
#define KYN_CONN_INFO(F)            \
  F(0, char, IpPrinciple, 0, false) \
  F(1, char, ApnType, 0, false)     \
  F(2, char, IsBackground, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynConnInfo, KYN_CONN_INFO)

// "kyn.handshake" body.
#define KYN_CMD_HANDSHAKE_REQ(F)       \
  F(0, int, RequireRedirect, 0, false) \
  F(1, KynConnInfo, ConnInfo, , false)
BRIO_STRUCT(HXP_SERVICE, KynCmdHandShakeReq, KYN_CMD_HANDSHAKE_REQ)

// A server address (IPv4 most significant byte first).
#define KYN_IP_INFO(F)        \
  F(0, int, Ip, 0, false)     \
  F(1, short, Port, 0, false) \
  F(2, char, Apn, 0, false)   \
  F(3, std::string, Remark, "", false)
BRIO_STRUCT(HXP_SERVICE, KynIpInfo, KYN_IP_INFO)

// "kyn.handshake" answer.
#define KYN_CMD_HANDSHAKE_RSP(F)                      \
  F(0, int, Reserved0, 0, true)                       \
  F(1, std::vector<KynIpInfo>, RedirectList, , false) \
  F(2, char, RedirectProtocol, 0, false)              \
  F(3, std::string, ClientInfo, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdHandShakeRsp, KYN_CMD_HANDSHAKE_RSP)

// "kyn.heartbeat" body.
#define KYN_CMD_HEARTBEAT(F)              \
  F(0, std::vector<char>, Uid, , false)   \
  F(1, int, PushTime, 0, false)           \
  F(2, KynConnInfo, ConnInfo, , false)    \
  F(3, std::string, Reserved3, "", false) \
  F(4, char, Reserved4, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynCmdHeartBeat, KYN_CMD_HEARTBEAT)

// "kyn.push.register" body (note the defaults of 1).
#define KYN_CMD_PUSH_REGISTER_REQ(F)            \
  F(0, std::vector<char>, Uid, , false)         \
  F(1, std::vector<char>, DeviceToken, , false) \
  F(2, char, EnablePush, 1, false)              \
  F(3, char, Reserved3, 1, false)               \
  F(4, short, Reserved4, 0, false)              \
  F(5, short, Reserved5, 0, false)              \
  F(6, std::string, Reserved6, "", false)       \
  F(7, int, Reserved7, 1, false)                \
  F(8, std::string, Reserved8, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdPushRegisterReq, KYN_CMD_PUSH_REGISTER_REQ)

// "kyn.push.register" answer (no field at tag 0).
#define KYN_CMD_PUSH_REGISTER_RSP(F)    \
  F(1, std::vector<char>, Uid, , false) \
  F(2, std::string, Reserved2, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdPushRegisterRsp, KYN_CMD_PUSH_REGISTER_RSP)

// "kyn.serverlist" answer.
#define KYN_CMD_SERVER_LIST_RSP(F)                     \
  F(0, std::vector<KynIpInfo>, OptimumIpList, , false) \
  F(1, std::vector<KynIpInfo>, SpeedTestIpList, , false)
BRIO_STRUCT(HXP_SERVICE, KynCmdServerListRsp, KYN_CMD_SERVER_LIST_RSP)

// "kyn.setting" body and answer.
#define KYN_CMD_SETTING_REQ(F) F(0, int, Reserved0, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynCmdSettingReq, KYN_CMD_SETTING_REQ)
#define KYN_CMD_SETTING_RSP(F)  \
  F(0, int, Reserved0, 0, true) \
  F(1, std::string, Setting, "", false)
BRIO_STRUCT(HXP_SERVICE, KynCmdSettingRsp, KYN_CMD_SETTING_RSP)

// Durations of one speed test in milliseconds.
#define KYN_TEST_TIME_COST(F)           \
  F(0, long long, Connect, 0, false)    \
  F(1, long long, UpStream, 0, false)   \
  F(2, long long, DownStream, 0, false) \
  F(3, long long, Accepty, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynTestTimeCost, KYN_TEST_TIME_COST)

// One tested address in the speed-test report (Ip from a.b.c.d as a + b<<8 + c<<16 + d<<24).
#define KYN_REPORT_TEST_IP_INFO(F)         \
  F(0, short, Ret, 0, false)               \
  F(1, int, Ip, 0, false)                  \
  F(2, std::string, Domain, "", false)     \
  F(3, short, Port, 0, false)              \
  F(4, KynTestTimeCost, TimeCost, , false) \
  F(5, std::string, Reserved5, "", false)  \
  F(6, char, Apn, 0, false)                \
  F(7, std::string, Lbs, "", false)
BRIO_STRUCT(HXP_SERVICE, KynReportTestIpInfo, KYN_REPORT_TEST_IP_INFO)

// "kyn.speed4test" body.
#define KYN_CMD_SPEED4TEST_REQ(F)               \
  F(0, std::vector<KynIpInfo>, IpList, , false) \
  F(1, std::vector<KynReportTestIpInfo>, ReportList, , false)
BRIO_STRUCT(HXP_SERVICE, KynCmdSpeed4TestReq, KYN_CMD_SPEED4TEST_REQ)

// "kyn.gettestip" body and answer.
#define KYN_CMD_GET_TEST_SPEED_IP_LIST_REQ(F) F(0, char, Apn, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynCmdGetTestSpeedIpListReq, KYN_CMD_GET_TEST_SPEED_IP_LIST_REQ)
#define KYN_SPEED_TEST_IP_INFO(F)      \
  F(0, int, Ip, 0, false)              \
  F(1, std::string, Domain, "", false) \
  F(2, short, Port, 0, false)
BRIO_STRUCT(HXP_SERVICE, KynSpeedTestIpInfo, KYN_SPEED_TEST_IP_INFO)
#define KYN_CMD_GET_TEST_SPEED_IP_LIST_RSP(F) F(0, std::vector<KynSpeedTestIpInfo>, IpList, , false)
BRIO_STRUCT(HXP_SERVICE, KynCmdGetTestSpeedIpListRsp, KYN_CMD_GET_TEST_SPEED_IP_LIST_RSP)

}  // namespace HXP_SERVICE

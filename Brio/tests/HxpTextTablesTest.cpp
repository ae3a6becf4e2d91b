// The network service's key strings and text tables.

#include <gtest/gtest.h>

#include "Brio/hxp/HxpKeys.h"
#include "Brio/hxp/HxpTextTables.h"

// Each pair is a code and the exact text errorText must return for it. Different codes can share
// one text (-701 and -801, -804 and -805), and codes absent from the table (-605, 1, -1) give an
// empty string rather than an error.
TEST(HxpTextTables, EveryCodeOfEveryTable) {
  const std::pair<int32_t, const char*> errors[] = {
      {0, "请求成功"},
      {-601, "请求超时"},
      {-602, "网络有问题"},
      {-603, "请重新登录"},
      {-701, "登录失败"},
      {-604, "解包错误"},
      {-702, "正在登录中"},
      {-801, "登录失败"},
      {-802, "请重新登录"},
      {-804, "请求不能完成"},
      {-805, "请求不能完成"},
      {-806, "KYN不可用，切到RVF"},
      {-807, "业务无数据返回"},
      {-808, "连接断开"},
      {-606, "DNS解析失败"},
      {-607, "用户已经注销"},
      {-620, "连接超时"},
      {-621, "发送超时"},
      {-622, "接收超时"},
      {-623, "DNS解析超时"},
      {-624, "握手超时"},
      {-630, "服务器不可达"},
      {-605, ""},
      {1, ""},
      {-1, ""},
  };
  // Streaming the code into the assertion message makes a mismatch name the entry that failed.
  for (const auto& [code, text] : errors) EXPECT_EQ(HxpTextTables::errorText(code), text) << code;

  const char* operators[] = {"unknow", "cmcc", "unicom", "cmct", "wifi"};
  // operatorName is indexed from 0 to 4, and both neighbours of that range (5 and -1) give an
  // empty string, so both ends are bounded.
  for (int32_t code = 0; code < 5; ++code) EXPECT_EQ(HxpTextTables::operatorName(code), operators[code]);
  EXPECT_EQ(HxpTextTables::operatorName(5), "");
  EXPECT_EQ(HxpTextTables::operatorName(-1), "");

  const char* results[] = {"ESendResult_Unknown", "ESendResult_ToSend", "ESendResult_Success", "ESendResult_Failed",
                           "ESendResult_Timeout"};
  // Send-result names are indexed from 0 to 4 like the operator names, and 5 falls off the end to
  // an empty string.
  for (int32_t code = 0; code < 5; ++code) EXPECT_EQ(HxpTextTables::sendResultName(code), results[code]);
  EXPECT_EQ(HxpTextTables::sendResultName(HxpTextTables::ESendResult_Success), "ESendResult_Success");
  EXPECT_EQ(HxpTextTables::sendResultName(5), "");

  // Socket codes are not contiguous: EErrSocketReset is 104 and EErrSocketSendErr is -1. The table
  // is therefore looked up by value, and an unlisted value such as 0 gives an empty string.
  const std::pair<int32_t, const char*> sockets[] = {
      {HxpTextTables::EErrSocketReset, "EErrSocketReset"},
      {HxpTextTables::EErrTimeout, "EErrTimeout"},
      {HxpTextTables::EErrSocketSendErr, "EErrSocketSendErr"},
      {HxpTextTables::EErrUnderFlow, "EErrUnderFlow"},
      {HxpTextTables::EErrOverFlow, "EErrOverFlow"},
      {HxpTextTables::EErrSocketError, "EErrSocketError"},
      {HxpTextTables::EErrSocketNoRouteToHost, "EErrSocketNoRouteToHost"},
      {0, ""},
  };
  for (const auto& [code, name] : sockets) EXPECT_EQ(HxpTextTables::socketErrorName(code), name) << code;
  EXPECT_EQ(HxpTextTables::EErrSocketReset, 104);
  EXPECT_EQ(HxpTextTables::EErrSocketSendErr, -1);

  const char* sources[] = {"Unknow", "IpList", "Redirect", "Latest", "DNS", "Backup", "CDN"};
  // Address sources run from 0 to 6, with CDN fixed at 6, and 7 gives an empty string.
  for (int32_t code = 0; code < 7; ++code) EXPECT_EQ(HxpTextTables::addressSourceName(code), sources[code]);
  EXPECT_EQ(HxpTextTables::addressSourceName(7), "");
  EXPECT_EQ(HxpTextTables::CDN, 6);
}

TEST(HxpKeys, AttributeNames) {
  // EXPECT_STREQ compares the characters of these C-string constants; EXPECT_EQ would compare
  // pointers.
  EXPECT_STREQ(HxpKeys::kBusiCompCtl, "busiCompCtl");
  EXPECT_STREQ(HxpKeys::kConfInfoReq, "conf_info_req");
  EXPECT_STREQ(HxpKeys::kConfInfoRsp, "conf_info_rsp");
  EXPECT_STREQ(HxpKeys::kConfInfoRspLen, "conf_info_rsp_len");
  EXPECT_STREQ(HxpKeys::kStatusResultCode, "STATUS_RESULT_CODE");
  EXPECT_STREQ(HxpKeys::kStatusResultDesc, "STATUS_RESULT_DESC");
}

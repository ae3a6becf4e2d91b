/*
 * Maps service codes to display texts through constant tables of code and text rows, one table per
 * public lookup.
 */
#include "Brio/hxp/HxpTextTables.h"

#include <iterator>

namespace {

struct Row {
  int32_t code;
  const char* text;
};

// Scans in table order: the first row with the code wins and no match gives an empty string, so
// the tables need no sorting.
template <size_t N>
std::string lookup(const Row (&rows)[N], int32_t code) {
  for (const Row& row : rows) {
    if (row.code == code) return row.text;
  }
  return std::string();
}

// Distinct codes may share a text, as -701 and -801 do, so a text does not identify its code.
const Row kErrorTexts[] = {
    {0, "请求成功"},          {-601, "请求超时"},     {-602, "网络有问题"},   {-603, "请重新登录"},
    {-701, "登录失败"},       {-604, "解包错误"},     {-702, "正在登录中"},   {-801, "登录失败"},
    {-802, "请重新登录"},     {-804, "请求不能完成"}, {-805, "请求不能完成"}, {-806, "KYN不可用，切到RVF"},
    {-807, "业务无数据返回"}, {-808, "连接断开"},     {-606, "DNS解析失败"},  {-607, "用户已经注销"},
    {-620, "连接超时"},       {-621, "发送超时"},     {-622, "接收超时"},     {-623, "DNS解析超时"},
    {-624, "握手超时"},       {-630, "服务器不可达"},
};

const Row kOperatorNames[] = {{0, "unknow"}, {1, "cmcc"}, {2, "unicom"}, {3, "cmct"}, {4, "wifi"}};

const Row kSendResultNames[] = {
    {0, "ESendResult_Unknown"}, {1, "ESendResult_ToSend"},  {2, "ESendResult_Success"},
    {3, "ESendResult_Failed"},  {4, "ESendResult_Timeout"},
};

// The codes match the SocketError enum; -1 sits among positive codes, which the linear scan
// handles like any other.
const Row kSocketErrorNames[] = {
    {104, "EErrSocketReset"}, {103, "EErrTimeout"},     {-1, "EErrSocketSendErr"},        {101, "EErrUnderFlow"},
    {100, "EErrOverFlow"},    {105, "EErrSocketError"}, {106, "EErrSocketNoRouteToHost"},
};

const Row kAddressSourceNames[] = {{0, "Unknow"}, {1, "IpList"}, {2, "Redirect"}, {3, "Latest"},
                                   {4, "DNS"},    {5, "Backup"}, {6, "CDN"}};

}  // namespace

std::string HxpTextTables::errorText(int32_t code) {
  return lookup(kErrorTexts, code);
}
std::string HxpTextTables::operatorName(int32_t code) {
  return lookup(kOperatorNames, code);
}
std::string HxpTextTables::sendResultName(int32_t code) {
  return lookup(kSendResultNames, code);
}
std::string HxpTextTables::socketErrorName(int32_t code) {
  return lookup(kSocketErrorNames, code);
}
std::string HxpTextTables::addressSourceName(int32_t code) {
  return lookup(kAddressSourceNames, code);
}

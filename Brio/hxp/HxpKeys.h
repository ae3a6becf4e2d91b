#pragma once
// Names of the attributes that travel in the Extra attribute sets of the network service's
// packets, shared by all of its units.

struct HxpKeys {
  static constexpr const char* kBusiCompCtl = "busiCompCtl";           // HxpBusiControl, both directions
  static constexpr const char* kConfInfoReq = "conf_info_req";         // mobile_get_config_req of a heartbeat
  static constexpr const char* kConfInfoRsp = "conf_info_rsp";         // configuration answer of a heartbeat
  static constexpr const char* kConfInfoRspLen = "conf_info_rsp_len";  // int: inflated length of conf_info_rsp
  static constexpr const char* kAccInfo = "accinfo";
  static constexpr const char* kAccWanIp = "acc_wanip";
  static constexpr const char* kAccWanPort = "acc_wanport";
  static constexpr const char* kBinA2Key = "bin_a2_key";
  static constexpr const char* kBigPiple = "bigpiple";
  static constexpr const char* kOs = "os";
  static constexpr const char* kModel = "model";
  static constexpr const char* kStatusResultCode = "STATUS_RESULT_CODE";
  static constexpr const char* kStatusResultDesc = "STATUS_RESULT_DESC";
};

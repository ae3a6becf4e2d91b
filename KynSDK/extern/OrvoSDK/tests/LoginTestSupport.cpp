#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"

#include <fmt/format.h>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"

namespace orvotest {

void TestLoginFacade::fileStartupTlvs(uint32_t appid) {
  auto info = orvo_platform_info_shared();
  auto tlv100 = std::make_shared<OrvoTlv_0x100>();
  tlv100->setWDBBufVer(0);
  tlv100->setDwAppClientVer(kAppVersion);
  // Without shared platform information, the SSO version is sent as 0.
  tlv100->setDwSSOVer(info ? info->orvoBigVer() : 0);
  tlv100->setDwGetSig(0xC0);
  tlv100->setDwSubAppID(1);
  engine->addBasicTlv(tlv100);
  auto tlv142 = std::make_shared<OrvoTlv_0x142>();
  tlv142->setWIDVer(0);
  tlv142->setSIdentifier("com.twyn.home");
  engine->addBasicTlv(tlv142);
  auto tlv147 = std::make_shared<OrvoTlv_0x147>();
  tlv147->setDwAppVerID(0);
  tlv147->setSAppVer("1.2.0");
  tlv147->setSAppSig("com.twyn.home");
  engine->addBasicTlv(tlv147);
  auto tlv107 = std::make_shared<OrvoTlv_0x107>();
  tlv107->setWPicType(1);
  tlv107->setCCapType(1);
  tlv107->setCPicRetType(1);
  engine->addBasicTlv(tlv107);
  engine->setLoginAppid(appid, 1);
}

int32_t TestLoginFacade::loginWithPasswd(const std::string& account, const std::string& password, uint32_t uin) {
  // Only name accounts get the 0x112 TLV, carrying the account text. Numeric accounts rely on the
  // uin in the package head.
  if (isNameAccount(account)) {
    auto name = std::make_shared<OrvoTlv_String>(0x112);
    name->setSString(account);
    engine->addBasicTlv(name);
  }
  engine->setPkgHeadUin(uin);
  platform::Data md5(16);
  orvo_md5(md5.data(), reinterpret_cast<const uint8_t*>(password.data()), static_cast<int32_t>(password.size()));
  tgtgt = std::make_shared<MemSig>();
  // If the TGTGT ticket cannot be made from the MD5 of the password, the call returns -1 before
  // any request is sent.
  if (!engine->genTGTGTbyPasswd(md5, uin, 0, tgtgt.get())) return -1;
  return engine->loginWithPasswd(tgtgt);
}

void TestLoginFacade::takeTickets(uint32_t uin) {
  auto user = std::make_shared<MemUserAppidSig>();
  user->setUserUin(uin);
  // A missing ticket is skipped. Its key is looked up under its own tag and may be empty.
  auto add = [&](const char* name, uint16_t sigTag, uint16_t keyTag) {
    platform::Data sig = resultTicket(*engine, sigTag);
    if (sig.empty()) return;
    user->setSig(std::make_shared<MemSig>(name, kAppid, sig, resultTicket(*engine, keyTag)));
  };
  add("ST", 0x114, 0x10e);
  add("TGT", 0x10a, 0x10d);
  add("D2", 0x143, 0x305);
  // The user is filed under the decimal uin, so 10001 is stored as "10001".
  sigs[fmt::format("{}", uin)] = user;
}

std::shared_ptr<OrvoUserInfo> TestLoginFacade::getBasicUserInfo(const std::string& account) const {
  auto it = sigs.find(account);
  return it == sigs.end() ? nullptr : it->second->userInfo();
}

bool TestLoginFacade::isNameAccount(const std::string& account) const {
  // An account counts as a number only if it is all digits and 5 to 10 long. "10001" is a number,
  // while "1234", "12345678901" and the empty text count as names.
  if (account.empty() || account.size() > 10) return true;
  for (char c : account) {
    if (c < '0' || c > '9') return true;
  }
  return account.size() < 5;
}

platform::Data resultTicket(const OrvoProtocol& engine, uint16_t tag, uint32_t appid) {
  auto list = engine.sigTlvDictByTag(tag);
  // The result is empty when no list exists for the tag, when the list has no entry for the app,
  // or when the entry is not a buffer TLV.
  if (!list) return {};
  auto it = list->find(fmt::format("{}", appid));
  if (it == list->end()) return {};
  auto buff = std::dynamic_pointer_cast<OrvoTlv_Buff>(it->second);
  return buff ? buff->acSigBuff() : platform::Data();
}

platform::Data encodedTlv(const std::shared_ptr<OrvoTlv>& tlv) {
  platform::Data out;
  tlv->encode(out);
  return out;
}

}  // namespace orvotest

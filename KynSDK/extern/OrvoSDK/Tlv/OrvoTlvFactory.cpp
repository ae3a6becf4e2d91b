/*
 * Turns a TLV tag into a new object of the kind that handles it, with the tag set. Tags with their
 * own class get that class, 0x112 gets a string TLV, a fixed list of tags gets a byte-buffer TLV,
 * and every other tag falls to a plain TLV. For 0x124, 0x128 and 0x145 the object is also filled
 * from the current platform facts, and keeps its defaults when no facts are available. The second
 * overload fills only the ksid tag 0x108, looked up per user, and unlike the first it can return
 * nothing.
 */
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x105.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x113.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x118.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11a.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11f.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x122.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x124.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x125.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x126.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x128.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x129.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x132.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x138.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x140.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x17.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0xa.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"

namespace {

// The only tag the per-user overload fills; any other tag given to it yields a plain TLV, even
// when the first overload has a kind for that tag.
constexpr uint16_t kKsidTag = 0x108;

// Default-constructs the kind and then stamps the requested tag, so shared kinds such as
// OrvoTlv_Buff and OrvoTlv_String carry whichever tag was asked for.
template <typename Kind>
std::shared_ptr<OrvoTlv> make(uint16_t tag) {
  auto object = std::make_shared<Kind>();
  object->setWTlvT(tag);
  return object;
}

// Fills the OS, network and carrier fields only when facts exist; the address is set to empty
// either way, so it never depends on the facts.
std::shared_ptr<OrvoTlv> filled0x124(const std::shared_ptr<OrvoPlatformFacts>& facts) {
  auto tlv = std::make_shared<OrvoTlv_0x124>();
  if (facts) {
    tlv->setSOs(facts->osName());
    tlv->setSOsVer(facts->iosVer());
    tlv->setWNetInfo(static_cast<uint16_t>(facts->netState()));
    tlv->setSNetDetail(facts->crtCarrierName());
  }
  tlv->setSAddr("");
  return tlv;
}

std::shared_ptr<OrvoTlv> filled0x128(const std::shared_ptr<OrvoPlatformFacts>& facts) {
  auto tlv = std::make_shared<OrvoTlv_0x128>();
  // Version and flag are 0 whether or not facts exist; the install, GUID and device fields come
  // only from the facts.
  tlv->setWVer(0);
  tlv->setDwFlag(0);
  if (facts) {
    tlv->setCNewInstall(facts->cIsNew());
    tlv->setCReadGuid(facts->cIsGetGuid());
    tlv->setCGuidChg(facts->cIsDiff());
    tlv->setDeviceType(facts->devType());
    tlv->setGuid(facts->guid());
  }
  return tlv;
}

std::shared_ptr<OrvoTlv> filled0x145(const std::shared_ptr<OrvoPlatformFacts>& facts) {
  auto tlv = make<OrvoTlv_Buff>(0x145);
  // The static cast holds because make built an OrvoTlv_Buff just above.
  if (facts) std::static_pointer_cast<OrvoTlv_Buff>(tlv)->setAcSigBuff(facts->guid());
  return tlv;
}

}  // namespace

std::shared_ptr<OrvoTlv> OrvoTlvFactory::initTlvWithTag(uint16_t tag) {
  switch (tag) {
    case 0x2:
      return make<OrvoTlv_0x2>(tag);
    case 0xa:
      return make<OrvoTlv_0xa>(tag);
    case 0x17:
      return make<OrvoTlv_0x17>(tag);
    case 0x18:
      return make<OrvoTlv_0x18>(tag);
    case 0x100:
      return make<OrvoTlv_0x100>(tag);
    case 0x105:
      return make<OrvoTlv_0x105>(tag);
    case 0x107:
      return make<OrvoTlv_0x107>(tag);
    case 0x113:
      return make<OrvoTlv_0x113>(tag);
    case 0x116:
      return make<OrvoTlv_0x116>(tag);
    case 0x118:
      return make<OrvoTlv_0x118>(tag);
    case 0x11a:
      return make<OrvoTlv_0x11a>(tag);
    case 0x11d:
      return make<OrvoTlv_0x11d>(tag);
    case 0x11f:
      return make<OrvoTlv_0x11f>(tag);
    case 0x122:
      return make<OrvoTlv_0x122>(tag);
    case 0x123:
      return make<OrvoTlv_0x123>(tag);
    case 0x124:
      return filled0x124(OrvoPlatformFacts::current());
    case 0x125:
      return make<OrvoTlv_0x125>(tag);
    case 0x126:
      return make<OrvoTlv_0x126>(tag);
    case 0x127:
      return make<OrvoTlv_0x127>(tag);
    case 0x128:
      return filled0x128(OrvoPlatformFacts::current());
    case 0x129:
      return make<OrvoTlv_0x129>(tag);
    case 0x130:
      return make<OrvoTlv_0x130>(tag);
    case 0x132:
      return make<OrvoTlv_0x132>(tag);
    case 0x138:
      return make<OrvoTlv_0x138>(tag);
    case 0x140:
      return make<OrvoTlv_0x140>(tag);
    case 0x141:
      return make<OrvoTlv_0x141>(tag);
    case 0x142:
      return make<OrvoTlv_0x142>(tag);
    case 0x146:
      return make<OrvoTlv_0x146>(tag);
    case 0x147:
      return make<OrvoTlv_0x147>(tag);
    case 0x149:
      return make<OrvoTlv_0x149>(tag);
    case 0x150:
      return make<OrvoTlv_0x150>(tag);

    // 0x112 is the one tag handled as text rather than as raw bytes.
    case 0x112:
      return make<OrvoTlv_String>(tag);

    case 0x145:
      return filled0x145(OrvoPlatformFacts::current());
    case 0x101:
    case 0x102:
    case 0x103:
    case 0x104:
    case 0x106:
    case 0x108:
    case 0x10a:
    case 0x10b:
    case 0x10c:
    case 0x10d:
    case 0x10e:
    case 0x10f:
    case 0x110:
    case 0x111:
    case 0x114:
    case 0x115:
    case 0x117:
    case 0x119:
    case 0x11c:
    case 0x120:
    case 0x121:
    case 0x133:
    case 0x134:
    case 0x135:
    case 0x136:
    case 0x143:
    case 0x144:
    case 0x164:
    case 0x305:
      // These tags carry an opaque byte string. 0x108 lands here too, as an empty buffer, when it
      // is asked through this overload rather than the per-user one.
      return make<OrvoTlv_Buff>(tag);

    default:
      // Unknown tags still yield an object, so this overload never returns null; the object's
      // decode skips the value.
      return OrvoTlv::initWithTag(tag);
  }
}

std::shared_ptr<OrvoTlv> OrvoTlvFactory::initTlvWithTag(uint16_t tag, const std::string& user) {
  if (tag != kKsidTag) return OrvoTlv::initWithTag(tag);
  auto facts = OrvoPlatformFacts::current();
  // Missing facts and no stored ksid both end as an empty optional.
  std::optional<platform::Data> ksid = facts ? facts->ksidForUser(user) : std::nullopt;
  ORVO_LOG(4, "ksid is {}", ksid ? ksid->size() : 0);
  // An empty ksid is treated as absent, so the caller gets nullptr and must check it before use.
  if (!ksid || ksid->empty()) return nullptr;
  auto tlv = std::make_shared<OrvoTlv_Buff>(kKsidTag);
  tlv->setAcSigBuff(std::move(*ksid));
  return tlv;
}

/*
 * Sends the three play-together CGI requests and turns each answer into a THBaseServiceResponse
 * for the caller's block. send adds the shared parameters and hands a THPlayTogetherInfoRequest to
 * the shared request service. That delegate checks that the request still belongs to the current
 * owner, then passes the reply to handleResponse. handleResponse sets the code and, for a list
 * reply, parses it with entriesWithSourceData and replaces every stored entry; for an update reply
 * it extracts the package URLs. The helpers treat fields of the wrong kind or too long as absent
 * rather than failing.
 */
#include "app/together/THPlayTogetherInfoService.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::Value;

// Holds the instance sharedService hands out; resetForTesting empties it so the next call builds a
// new one.
platform::Immortal<std::shared_ptr<THPlayTogetherInfoService>> gPlayTogetherInfoService;

// One request: its kind, its caller's block, answered once, and whose it is: a reply that comes
// once another account, couple or store is current stores nothing and is answered as withdrawn.
class THPlayTogetherInfoRequest : public SNSRequestServiceDelegate {
 public:
  // The owner is captured when the request is built, so the later isCurrent check compares against
  // the account, couple and store at the moment of sending.
  THPlayTogetherInfoRequest(THPlayTogetherInfoService::Kind kind, THPlayTogetherInfoService::Block block)
      : kind_(kind), block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // Moving the block out and nulling the member means a second delivery to this delegate finds
    // an empty block, so the caller is called at most once.
    THPlayTogetherInfoService::Block block = std::move(block_);
    block_ = nullptr;
    // A missing or cancelled reply skips this check and goes to handleResponse, which reports it
    // as failed or cancelled. Only a real reply for a stale owner becomes a withdrawal here,
    // before anything is stored.
    if (response && !response->isCancelled() && !owner_.isCurrent()) {
      auto withdrawn = std::make_shared<THBaseServiceResponse>();
      withdrawn->setCode(THBaseServiceResponse::kCancelledCode);
      if (block) block(withdrawn);
      return;
    }
    THPlayTogetherInfoService::handleResponse(kind_, response.get(), block);
  }

 private:
  THPlayTogetherInfoService::Kind kind_;
  THPlayTogetherInfoService::Block block_;
  THRequestOwner owner_;
};

// A string longer than kMaxFieldBytes (4096) counts as absent, the same as a value that is not a
// string.
std::optional<std::string> playTogetherText(const Value& v) {
  if (!v.isString() || v.string().size() > THPlayTogetherInfoService::kMaxFieldBytes) return std::nullopt;
  return v.string();
}

// The value goes through SNSConvertUtil::numberWithObject; whatever that does not return as a
// number yields nullopt.
std::optional<int64_t> playTogetherNumber(const Value& v) {
  const Value n = SNSConvertUtil::numberWithObject(v);
  if (!n.isNumber()) return std::nullopt;
  return n.int64Value();
}

// The value of the first "key=value" piece of an "&"-separated text whose key is `key`.
std::optional<std::string> playTogetherQueryValue(const std::string& text, std::string_view key) {
  // Using `<=` lets the loop visit the empty piece after a trailing "&" and handle an empty text
  // once. Setting start to end + 1 then passes the size and ends the loop.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece(text.data() + start, end - start);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == key) {
      std::string_view value = piece.substr(eq + 1);
      // Text from a second "=" on is dropped: "ios_url=a=b" gives "a".
      if (const size_t more = value.find('='); more != std::string_view::npos) value = value.substr(0, more);
      return std::string(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<THPlayTogetherInfoService> THPlayTogetherInfoService::sharedService() {
  // Created on the first call; later calls return the same instance until resetForTesting clears
  // it.
  if (!*gPlayTogetherInfoService) *gPlayTogetherInfoService = std::make_shared<THPlayTogetherInfoService>();
  return *gPlayTogetherInfoService;
}

void THPlayTogetherInfoService::resetForTesting() {
  gPlayTogetherInfoService->reset();
}

void THPlayTogetherInfoService::getPlayTogetherListInfoWithBlock(Block block) {
  send(Kind::kList, kListCgi, "GET", Value::emptyDictionary(), std::move(block));
}

void THPlayTogetherInfoService::updateUnreadMsgInfoWithBlockWithUpdateType(bool type,
                                                                           const std::optional<std::string>& appID,
                                                                           Block block) {
  Value params = Value::emptyDictionary();
  if (appID) params.set("id", *appID);
  // true sends "addunread" and false sends "clearunread"; an absent appID leaves out "id".
  params.set("cmd", type ? "addunread" : "clearunread");
  send(Kind::kInfo, kInfoCgi, "POST", std::move(params), std::move(block));
}

void THPlayTogetherInfoService::getPlayTogetherResourceUrlWithAppID(const std::optional<std::string>& appID,
                                                                    const std::optional<std::string>& tsID,
                                                                    Block block) {
  Value params = Value::emptyDictionary();
  if (appID) params.set("appid", *appID);
  if (tsID) params.set("sc_version", *tsID);
  send(Kind::kUpdate, kUpdateCgi, "GET", std::move(params), std::move(block));
}

void THPlayTogetherInfoService::send(Kind kind, const char* cgi, const char* method, Value params, Block block) {
  // Added here so all three request kinds carry it. Without a logged-in uin, the request goes out
  // with neither "uin" nor "opuin".
  params.set("plat", "1");
  auto login = SNSLoginService::sharedService();
  if (const auto uin = login ? login->uin() : std::nullopt) {
    params.set("uin", *uin);
    params.set("opuin", *uin);
  }
  // The delegate holds its own copy of the block, so several requests on one instance each answer
  // their own caller.
  auto request = std::make_shared<THPlayTogetherInfoRequest>(kind, block);
  if (!SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                        request)) {
    // Never handed to the loader: the caller hears a failed transport.
    handleResponse(kind, nullptr, block);
  }
}

std::vector<THPlayTogetherListEntry> THPlayTogetherInfoService::entriesWithSourceData(const Value& json) {
  std::vector<THPlayTogetherListEntry> out;
  const Value list = SNSConvertUtil::arrayWithObject(json["list"]);
  // Items beyond kMaxEntries (200) are not read, so a 250-item list yields 200 entries indexed 1
  // to 200.
  const size_t n = std::min(list.size(), kMaxEntries);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Value& item = list.at(i);
    THPlayTogetherListEntry entry;
    entry.index = static_cast<int64_t>(i) + 1;
    entry.type = playTogetherNumber(item["type"]);
    // A missing or non-numeric id becomes playID "0" rather than an absent one.
    entry.playID = std::to_string(playTogetherNumber(item["id"]).value_or(0));
    entry.name = playTogetherText(item["name"]);
    // The version is kept as decimal text, so sc_list_ver 12 becomes "12". The list screen
    // compares it with the downloaded package's version.
    if (auto v = playTogetherNumber(item["sc_list_ver"])) entry.localUpdateTs = std::to_string(*v);
    entry.iconUrl = playTogetherText(item["icon"]);
    entry.updateInfo = playTogetherText(item["update"]).value_or("");
    entry.unreadNum = playTogetherNumber(item["update_count"]);
    const Value links = SNSConvertUtil::arrayWithObject(item["link"]);
    const size_t linkCount = std::min(links.size(), kMaxLinks);
    for (size_t l = 0; l < linkCount; ++l) {
      const Value& link = links.at(l);
      const auto target = playTogetherNumber(link["target"]);
      const auto href = playTogetherText(link["href"]);
      // Links without a numeric target are skipped. When several links share a target, the later
      // one wins, because each overwrites the field.
      if (!target) continue;
      if (*target == 1) {
        entry.launchUrl = href;
        // For an external entry (type 3), the href is a query text, and the launch URL becomes its
        // percent-decoded "ios_url" value. If decoding fails the raw value is used; if there is no
        // ios_url, the whole href stays. For example, "x=1&ios_url=a%2Fb" gives "a/b".
        if (href && entry.type == int64_t{3}) {
          auto iosUrl = playTogetherQueryValue(*href, "ios_url");
          if (iosUrl) entry.launchUrl = SLStringUtil::decodeURIComponent(*iosUrl).value_or(*iosUrl);
        }
      } else if (*target == 2) {
        entry.param = href;
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Value THPlayTogetherInfoService::packageUrlsWithSourceData(const Value& json) {
  Value urls = Value::emptyDictionary();
  if (auto v = playTogetherText(json["updatepkg"])) urls.set(kZipUrlKey, *v);
  if (auto v = playTogetherText(json["updatebak"])) urls.set(kBakZipUrlKey, *v);
  return urls;
}

void THPlayTogetherInfoService::handleResponse(Kind kind, SNSResponseProtocol* protocol, const Block& block) {
  auto response = std::make_shared<THBaseServiceResponse>();
  // A missing protocol (the request was never sent) and a failed one share this path. The code is
  // kCancelledCode only for a cancelled protocol and kTransportFailureCode (-404) otherwise, and
  // nothing is stored.
  if (!protocol || !protocol->isSuccess()) {
    if (protocol) correctServerTimeWithResponseProtocal(*protocol);
    response->setCode(protocol && protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode
                                                          : kTransportFailureCode);
    if (block) block(response);
    return;
  }
  correctServerTimeWithResponseProtocal(*protocol);
  const Value json = protocol->jsonData();
  response->setSourceData(json);
  // Only a successful list reply touches the store. removeAllPlayTogetherData runs first, so the
  // store then holds exactly this reply's entries.
  if (kind == Kind::kList && response->success()) {
    auto base = THPlayTogetherDataBase::sharedDataBase();
    auto stored = std::make_shared<THPlayTogetherDataBase::Entries>();
    const auto entries = entriesWithSourceData(json);
    base->removeAllPlayTogetherData();
    for (const auto& e : entries) {
      auto data = base->newPlayTogetherData();
      // If the database cannot make a new object, the loop stops but save still runs, so the store
      // and userInfo hold only the entries made so far.
      if (!data) break;
      data->setIndex(e.index);
      data->setType(e.type);
      data->setPlayID(e.playID);
      data->setName(e.name);
      data->setLocalUpdateTs(e.localUpdateTs);
      data->setIconUrl(e.iconUrl);
      data->setUpdateInfo(e.updateInfo);
      data->setUnreadNum(e.unreadNum);
      data->setLaunchUrl(e.launchUrl);
      data->setParam(e.param);
      stored->push_back(std::move(data));
    }
    base->save();
    response->setUserInfo(stored);
  } else if (kind == Kind::kUpdate) {
    // userInfo holds a Value dictionary, which is empty when neither package URL is present as a
    // string within the length limit.
    response->setUserInfo(std::make_shared<Value>(packageUrlsWithSourceData(json)));
  }
  if (block) block(response);
}

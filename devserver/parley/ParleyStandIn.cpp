#include "devserver/parley/ParleyStandIn.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLOpener.h"
#include "share/ParleyApiUtil.h"

using platform::Data;
using platform::Pasteboard;
using platform::PropertyList;
using platform::URLOpener;
using platform::Value;

namespace {

std::map<std::string, std::string> queryParams(const std::string& url) {
  std::map<std::string, std::string> out;
  auto q = url.find('?');
  if (q == std::string::npos) return out;
  std::string query = url.substr(q + 1);
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    auto eq = piece.find('=');
    if (eq != std::string::npos) out[piece.substr(0, eq)] = piece.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

// From iOS 7 on, records travel on the general pasteboard; before that, on the named "parley_data"
// pasteboard.
std::shared_ptr<Pasteboard> dataBoard() {
  return ParleyApiUtil::isiOS7plus() ? Pasteboard::generalPasteboard()
                                     : Pasteboard::pasteboardWithName("parley_data", true);
}

}  // namespace

ParleyStandIn::ParleyStandIn() {
  URLOpener::shared().registerApplication(
      kApplication, {"parley"},
      [this](const std::string& url, const std::string& source) { return handle(url, source); });
}

ParleyStandIn::~ParleyStandIn() {
  URLOpener::shared().unregisterApplication(kApplication);
}

// Returns null, without clearing anything or touching payload, when there are no bytes or they are
// not a property list. A record that is not a dictionary also comes back as null, but only after
// the boards were cleared.
Value ParleyStandIn::takeRecord(const std::string& appId, Data* payload) {
  auto board = dataBoard();
  auto bytes = board->dataForPasteboardType("content");
  if (!bytes) return Value();
  auto all = PropertyList::read(*bytes);
  if (!all) return Value();
  // Cleared before the appId lookup, so a single read consumes the whole board, including records
  // left for other apps.
  board->setDataForPasteboardType(Data{}, "content");
  Value record = (*all)[appId];
  // Before iOS 7 the payload lives on its own "parley_file" board, which is read and then emptied.
  // On iOS 7 and later it is the record's "fileData" entry.
  if (!ParleyApiUtil::isiOS7plus()) {
    auto file = Pasteboard::pasteboardWithName("parley_file", true);
    if (payload) *payload = file->dataForPasteboardType("content").value_or(Data{});
    file->setDataForPasteboardType(Data{}, "content");
  } else if (payload) {
    *payload = record["fileData"].data();
  }
  return record.isDictionary() ? record : Value();
}

// Replaces the board with a one-entry dictionary keyed by appId. On iOS 7 and later a non-empty
// payload is embedded as "fileData"; earlier, the payload goes to "parley_file" even when it is
// empty.
void ParleyStandIn::putRecord(const std::string& appId, Value record, const Data& payload) {
  Value all = Value::emptyDictionary();
  if (ParleyApiUtil::isiOS7plus()) {
    if (!payload.empty()) record.set("fileData", payload);
    all.set(appId, std::move(record));
    Pasteboard::generalPasteboard()->setDataForPasteboardType(*PropertyList::write(all, PropertyList::Format::Binary),
                                                              "content");
    return;
  }
  all.set(appId, std::move(record));
  Pasteboard::pasteboardWithName("parley_data", true)
      ->setDataForPasteboardType(*PropertyList::write(all, PropertyList::Format::Binary), "content");
  Pasteboard::pasteboardWithName("parley_file", true)->setDataForPasteboardType(payload, "content");
}

Value ParleyStandIn::makeRecord(uint32_t command) const {
  Value record = Value::emptyDictionary();
  record.set("command", std::to_string(command));
  record.set("returnFromApp", "1");
  // Defaults to "1"; the answers below overwrite it with their own result.
  record.set("result", "1");
  record.set("account", account_);
  record.set("sdkver", "1.4");
  return record;
}

bool ParleyStandIn::sendRecordToApp(const std::string& appId, const Value& record, const Data& payload) {
  putRecord(appId, record, payload);
  return URLOpener::shared().openURL(appId + "://platformId=parley", kApplication);
}

void ParleyStandIn::answerShare(const std::string& appId) {
  Value answer = makeRecord(shareAnswerCommand_);
  answer.set("result", std::to_string(shareResult_));
  sendRecordToApp(appId, answer);
}

bool ParleyStandIn::handle(const std::string& url, const std::string& sourceApplication) {
  // "parley://app/<app id>/<action>/?<query>"
  static const std::string prefix = "parley://app/";
  Received r;
  r.url = url;
  r.sourceApplication = sourceApplication;
  r.params = queryParams(url);
  if (url.rfind(prefix, 0) == 0) {
    std::string rest = url.substr(prefix.size());
    auto slash = rest.find('/');
    r.appId = rest.substr(0, slash);
    if (slash != std::string::npos) {
      std::string tail = rest.substr(slash + 1);
      r.action = tail.substr(0, tail.find('/'));
    }
  }
  // Taken before the entry is stored, so received() shows the record and payload that were found.
  if (r.action == "sendreq" || r.action == "sendresp") r.record = takeRecord(r.appId, &r.filePayload);
  received_.push_back(r);

  if (r.action == "sendreq" && r.record.isDictionary()) {
    const std::string& command = r.record["command"].string();
    // Shares (1010, 1020) are answered only while answerShares_ is set. Authorisation (1030) gets
    // a 2030 record with result "-4" for "authdeny", "0" otherwise, and the caller's state echoed
    // back.
    if ((command == "1010" || command == "1020") && answerShares_) {
      answerShare(r.appId);
    } else if (command == "1030") {
      Value answer = makeRecord(2030);
      answer.set("result", authCode_ == "authdeny" ? "-4" : "0");
      answer.set("state", r.record["state"].string());
      sendRecordToApp(r.appId, answer);
    }
  } else if (r.action == "auth") {
    std::string back = r.appId + "://oauth?";
    if (!authCode_.empty()) back += "code=" + authCode_ + "&";
    back += "state=" + r.params["state"];
    URLOpener::shared().openURL(back, kApplication);
  } else if (r.action == "pay") {
    // With prepayId "p9" and payRet_ 0, this opens
    // "<appId>://pay/?returnKey=rk-p9&ret=0&notifyStr=done".
    URLOpener::shared().openURL(r.appId + "://pay/?returnKey=rk-" + r.params["prepayId"] +
                                    "&ret=" + std::to_string(payRet_) + "&notifyStr=done",
                                kApplication);
  }
  return true;
}

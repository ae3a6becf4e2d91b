/*
 * Builds and walks one five-slot list of login endpoints. The constructor fills slots 0, 1 and 4
 * from the set's property-list file or, without one, from carrier rows of
 * OrvoSdkSettings::serverTable(), and always fills slots 2 and 3 from the table's named pair.
 * wNextHostIndex_ is the cursor that getRemortHost and getNextRemortHost move over non-empty
 * slots. setNowIp shifts confirmed addresses through slots 0, 1 and 4, mirrors them into
 * serverSetDict_ and writes that back for the next construction to read.
 */
#include "KynSDK/extern/OrvoSDK/Server/TryServerSet.h"

#include <charconv>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"

namespace {

const char kChinaMobile[] = "中国移动";
const char kChinaUnicom[] = "中国联通";

// Rows of the built-in table for a set: its carrier list and its named pair.
struct TableRows {
  std::vector<size_t> carrier;
  size_t named[2];
};

// A set of any host type but Wi-Fi whose carrier text equals one of the two names gets that
// carrier's rows, e.g. 13, 14 and 15 for a binary set of the second. Every other set gets 1 and 2,
// or 5 and 6 for HTTP. No list is empty, so the constructor's modulo never divides by zero.
TableRows rowsFor(const std::string& carrier, int32_t networkType, int32_t hostType) {
  bool http = networkType == TryServerSet::NETWORK_TYPE_HTTP;
  TableRows rows{};
  if (hostType != TryServerSet::kHostWifi && carrier == kChinaMobile) {
    rows.carrier = http ? std::vector<size_t>{0} : std::vector<size_t>{9, 10};
  } else if (hostType != TryServerSet::kHostWifi && carrier == kChinaUnicom) {
    rows.carrier = http ? std::vector<size_t>{11, 12} : std::vector<size_t>{13, 14, 15};
  } else {
    rows.carrier = http ? std::vector<size_t>{5, 6} : std::vector<size_t>{1, 2};
  }
  rows.named[0] = http ? 7 : 3;
  rows.named[1] = http ? 8 : 4;
  return rows;
}

// A row of the table as a slot; a row whose host does not fit a host field stays empty.
ServerHostEntry slotFromRow(const ServerHostEntry& row) {
  return ServerHostEntry::fitsHostField(row.acHostName) ? row : ServerHostEntry{};
}

std::optional<std::string> textFor(const platform::Value& dictionary, const char* key) {
  const platform::Value* value = dictionary.find(key);
  // Numbers count too, read through their description, so a port stored as a number still parses.
  if (!value || !(value->isString() || value->isNumber())) return std::nullopt;
  return value->description();
}

std::optional<uint16_t> portFromText(const std::string& text) {
  unsigned value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The whole text must be decimal digits within 16 bits: "8080" gives 8080, while "8080x", "" and
  // "70000" give none. "0" passes but yields an empty entry.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

TryServerSet::TryServerSet(const std::string& fileName, int32_t networkType, int32_t hostType)
    : configNetworkType_(networkType), sConfigFileName_(fileName) {
  std::string carrier = OrvoPlatformInfo::orvoCrtCarrierName();
  ORVO_LOG(3, "carrierName {}", carrier);
  TableRows rows = rowsFor(carrier, networkType, hostType);
  auto table = OrvoSdkSettings::serverTable();

  wNextHostIndex_ = 0;
  filePath_ = OrvoPlatformInfo::dataSafeFilePathWithName(fileName);
  if (platform::FileManager::fileExists(filePath_)) {
    ORVO_LOG(3, "Has TryServerSet file");
    auto dictionary = platform::PropertyList::readFromFile(filePath_);
    // A file that is not a dictionary leaves serverSetDict_ unset and slots 0, 1 and 4 empty.
    if (dictionary && dictionary->isDictionary()) {
      serverSetDict_ = *dictionary;
      fillFromFile(*dictionary);
    }
  } else {
    ORVO_LOG(3, "Can not find TryServerSet file");
    serverSetDict_ = platform::Value::emptyDictionary();
    size_t n = rows.carrier.size();
    // r rotates the start through the list: with rows {1, 2} and r = 1, slots 0, 1 and 4 get rows
    // 2, 1 and 2. A single row fills all three slots, and three rows give three different ones.
    size_t r = platform::Random::shared().uniform(static_cast<uint32_t>(n));
    astHostList_[0] = slotFromRow(table[rows.carrier[r]]);
    astHostList_[1] = slotFromRow(table[rows.carrier[(r + 1) % n]]);
    astHostList_[4] = slotFromRow(table[rows.carrier[(r + 2) % n]]);
  }
  // Slots 2 and 3 are refilled from the table on every construction and are never stored in the
  // file.
  size_t u = platform::Random::shared().uniform(2);
  astHostList_[2] = slotFromRow(table[rows.named[u]]);
  astHostList_[3] = slotFromRow(table[rows.named[1 - u]]);
}

void TryServerSet::fillFromFile(const platform::Value& dictionary) {
  auto fill = [&](size_t slot, const char* hostKey, const char* portKey) {
    ServerHostEntry& entry = astHostList_[slot];
    entry.clear();
    auto host = textFor(dictionary, hostKey);
    auto portText = textFor(dictionary, portKey);
    if (!host || !portText) return;
    auto port = portFromText(*portText);
    // A host that does not fit its field, or a port that is not one, leaves the slot empty.
    if (!port || !ServerHostEntry::fitsHostField(*host)) return;
    // Entries from the file get kTimeout (20); table rows keep their own time-out.
    entry = ServerHostEntry{*host, *port, kTimeout};
  };
  fill(0, "IP1", "PORT1");
  fill(1, "IP2", "PORT2");
  fill(4, "DEFAULT_IP", "DEFAULT_PORT");
}

bool TryServerSet::hostFromIndex(std::string& host, uint16_t& port, uint16_t& timeout) {
  if (wNextHostIndex_ > kSlots - 1) wNextHostIndex_ = 0;
  while (wNextHostIndex_ < kSlots && astHostList_[wNextHostIndex_].isEmpty()) ++wNextHostIndex_;
  if (wNextHostIndex_ >= kSlots) return false;
  const ServerHostEntry& entry = astHostList_[wNextHostIndex_];
  host = entry.acHostName;
  port = entry.wPort;
  timeout = entry.wTimeout;
  ORVO_LOG(3, "GetHost[{}]  {} : {}", wNextHostIndex_, entry.acHostName, entry.wPort);
  return true;
}

bool TryServerSet::getRemortHost(std::string& host, uint16_t& port, uint16_t& timeout) {
  return hostFromIndex(host, port, timeout);
}

bool TryServerSet::getNextRemortHost(std::string& host, uint16_t& port, uint16_t& timeout) {
  uint16_t saved = wNextHostIndex_;
  // Wraps 4 to 0 before scanning: index 4 with slot 0 empty and slot 1 set returns slot 1 at index
  // 1. On failure the saved index comes back.
  wNextHostIndex_ = wNextHostIndex_ == kSlots - 1 ? 0 : static_cast<uint16_t>(wNextHostIndex_ + 1);
  if (hostFromIndex(host, port, timeout)) return true;
  wNextHostIndex_ = saved;
  return false;
}

bool TryServerSet::setNowIp(const std::string& nowHost, uint16_t nowPort, const std::string& nextHost,
                            uint16_t nextPort) {
  if (nowHost.empty() || nowPort == 0) return false;
  if (!ServerHostEntry::fitsHostField(nowHost)) {
    ORVO_LOG(2, "host too long for its field: {} bytes", nowHost.size());
    return false;
  }
  bool hasNext = !nextHost.empty() && nextPort != 0;
  if (hasNext && !ServerHostEntry::fitsHostField(nextHost)) {
    ORVO_LOG(2, "next host too long for its field: {} bytes, ignored", nextHost.size());
    hasNext = false;
  }

  auto setPair = [this](const char* hostKey, const char* portKey, const std::string& host, uint16_t port) {
    if (!serverSetDict_) return;
    serverSetDict_->set(hostKey, host);
    serverSetDict_->set(portKey, std::to_string(port));
  };
  // An address put into an empty slot gets the usual connect time-out.
  auto place = [](ServerHostEntry& slot, const std::string& host, uint16_t port) {
    slot.acHostName = host;
    slot.wPort = port;
    if (slot.wTimeout == 0) slot.wTimeout = kTimeout;
  };

  ServerHostEntry& first = astHostList_[0];
  ServerHostEntry& second = astHostList_[1];
  ServerHostEntry& fallback = astHostList_[4];
  // The old second address moves to the fallback slot before slot 1 is overwritten. With slot 1
  // empty, the fallback keeps its address and is recorded again.
  if (!second.isEmpty()) {
    setPair("DEFAULT_IP", "DEFAULT_PORT", second.acHostName, second.wPort);
    place(fallback, second.acHostName, second.wPort);
  } else {
    setPair("DEFAULT_IP", "DEFAULT_PORT", fallback.acHostName, fallback.wPort);
  }

  std::string firstHost = nowHost;
  uint16_t firstPort = nowPort;
  // With a suggestion, the used address goes second and the suggested one first: slots A, B plus
  // used C and suggested D give D, C and fallback B. Without a suggestion, slot 1 is left alone.
  if (hasNext) {
    setPair("IP2", "PORT2", nowHost, nowPort);
    place(second, nowHost, nowPort);
    firstHost = nextHost;
    firstPort = nextPort;
  }
  setPair("IP1", "PORT1", firstHost, firstPort);
  place(first, firstHost, firstPort);

  // Only hosts are compared: confirming B alone over A, B puts B in slots 0, 1 and 4, and this
  // step then clears slot 1 and drops IP2 and PORT2.
  if (first.acHostName == second.acHostName) {
    second.clear();
    if (serverSetDict_) {
      serverSetDict_->erase("IP2");
      serverSetDict_->erase("PORT2");
    }
  }

  ORVO_LOG(4, "Write to {}", filePath_);
  if (serverSetDict_) {
    if (auto bytes = platform::PropertyList::write(*serverSetDict_, platform::PropertyList::Format::XML)) {
      OrvoStoreWriter::shared().write(filePath_, std::move(*bytes));
    }
  }
  // The next attempt then starts with the address just placed first.
  wNextHostIndex_ = 0;
  return true;
}

bool TryServerSet::resetTryOrder() {
  wNextHostIndex_ = 0;
  return true;
}

void TryServerSet::printServerSet() const {
  ORVO_LOG(3, "{}", configNetworkType_ == NETWORK_TYPE_HTTP ? "NETWORK_TYPE_HTTP" : "NETWORK_TYPE_BIN");
  ORVO_LOG(4, "{}", sConfigFileName_);
  for (size_t i = 0; i < kSlots; ++i) {
    ORVO_LOG(3, "Hostlist[{}],  {} : {}", i, astHostList_[i].acHostName, astHostList_[i].wPort);
  }
}

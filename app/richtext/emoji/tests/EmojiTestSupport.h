#pragma once
// The emoji tests' world: the couple's store of 10001 and 10002 with the emoji entities, the
// devserver's resource server serving the emoji fixtures under "/emoji/", and small helpers to
// make store replies and installed packages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiDownloadItem.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiEmoji.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"

namespace emojitest {

using platform::Value;

inline void installEmojiStore() {
  SNSCoreData::resetForTesting();
  THEmojiModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
  ASSERT_NE(SNSCoreData::sharedCoreData()->context(), nullptr);
}

inline std::filesystem::path fixtures() { return platform::testing::sourceDir() / "devserver/fixtures/emoji"; }

// The resource server with the emoji fixtures under "/emoji/".
inline void mountFixtures(HttpResourceServer& server) { server.mount("/emoji/", fixtures()); }

// The obtain reply of a standard package, as the devserver writes it.
inline Value obtainReply(const CgiEmojiStore::Package& package) {
  Value items = Value::emptyArray();
  for (const auto& item : package.items) {
    Value entry = Value::emptyDictionary();
    entry.set("id", item.id);
    entry.set("itemtype", item.type);
    entry.set("itemtitle", item.title);
    entry.set(item.type == 2 ? "gif2xurl" : "png2xurl", item.url);
    entry.set(item.type == 2 ? "gif2x" : "png2x", item.file);
    items.push(entry);
  }
  Value reply = Value::emptyDictionary();
  reply.set("code", 0);
  reply.set("pkgurl", package.archiveUrl);
  reply.set("itemarr", items);
  return reply;
}

inline std::shared_ptr<THEmojiPackage> packageOf(const CgiEmojiStore::Package& p) {
  return THEmojisPackageParser::emojiPackageWithSourceData(p.listing);
}

// Names of the notifications of the download manager, in the order posted, with the item's id.
class DownloadRecorder {
 public:
  DownloadRecorder() {
    for (const char* name : {"__THEmojiDownloadItemStatusChangedNotification", "__THEmojiDownloadProgressNotification",
                             "__THEmojiDownloadCompleteNotification", "__THEmojiDownloadErrorNotification"}) {
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
          name, Value(), [this, name](const platform::Notification& n) {
            auto item = n.object.objectAs<THEmojiDownloadItem>();
            events.push_back(std::string(name) + ":" + (item ? item->identifier + "/" + std::to_string(item->status) : "?"));
            if (std::string(name) == "__THEmojiDownloadCompleteNotification" && item) completed.push_back(item->identifier);
            if (std::string(name) == "__THEmojiDownloadErrorNotification" && item) failed.push_back(item->identifier);
            if (std::string(name) == "__THEmojiDownloadProgressNotification") ++progress;
          }));
    }
  }
  size_t finished() const { return completed.size() + failed.size(); }

  std::vector<std::string> events;
  std::vector<std::string> completed, failed;
  int progress = 0;

 private:
  std::vector<platform::NotificationCenter::ObserverToken> tokens_;
};

// Every file below a folder (relative paths), sorted.
inline std::vector<std::string> filesBelow(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec)) out.push_back(std::filesystem::relative(it->path(), root, ec).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace emojitest

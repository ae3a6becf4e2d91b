// The package model: list and package replies (ids, defaults, tab pictures, dates), the package
// store (indexes, lookups, removal) and the preparation of an installation (emoji rows and the
// plan of which file goes where, refusing names and addresses that could leave their folders).

#include <gtest/gtest.h>

#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "app/richtext/emoji/tests/EmojiTestSupport.h"
#include "app/shell/home/THServerRemoteControlHandlers.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Parses the JSON text of a test case. If parsing fails, the failure is recorded against that text
// and an empty Value is returned, so the case still runs and fails on its own expectations.
Value json(const std::string& text) {
  auto v = platform::Json::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Value());
}

// Each test runs with the default time zone set to Asia/Shanghai and with the emoji store
// installed. TearDown restores the calendar defaults, so no other test sees the zone.
class EmojiPackageModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops the test at once if the zone cannot be set, because the publish-date
    // expectation below depends on it.
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    emojitest::installEmojiStore();
  }
  void TearDown() override { platform::Calendar::resetDefaults(); }

  // Installs a package with the given id and emoji numbers (no files).
  std::shared_ptr<THEmojiCollectionData> install(const std::string& id, std::vector<int> numbers) {
    // Each item gets itemtype 1 and a web address built from the package id and emoji number, so
    // lookups can check which emoji they found by its URL.
    THEmojiPackage package;
    package.identifier = id;
    Value items = Value::emptyArray();
    for (int n : numbers) {
      Value item = Value::emptyDictionary();
      item.set("id", n);
      item.set("itemtype", 1);
      item.set("png2xurl", "http://pic.example/" + id + "/" + std::to_string(n) + ".png");
      item.set("png2x", std::to_string(n) + ".png");
      items.push(item);
    }
    Value config = Value::emptyDictionary();
    config.set("itemarr", items);
    // Whatever the parser returns is handed back unchanged; for an id that is already installed
    // this is the existing collection, as IndexesLookupsAndRemoval shows.
    return THEmojisPackageParser::emojiCollectionWithConfig(config, package);
  }
};

TEST_F(EmojiPackageModelTest, ListReplies) {
  // An empty vector in ids means the reply yields a list with no packages; nullopt means it yields
  // no list at all.
  struct Case {
    const char* reply;
    std::optional<std::vector<std::string>> ids;  // nothing: no list
  };
  // In the second reply, the numeric suitids 12 and 14.0 are kept as "12" and "14". The string
  // "13", the entry without a suitid and the bare 7 are dropped. Every later reply yields no list:
  // a non-zero code, a code given as a string, a missing code, a suitarr that is not an array, or
  // a missing suitarr.
  const std::vector<Case> cases{
      {R"({"code":0,"suitarr":[]})", std::vector<std::string>{}},
      {R"({"code":0,"suitarr":[{"suitid":12},{"suitid":"13"},{"title":"x"},7,{"suitid":14.0}]})",
       std::vector<std::string>{"12", "14"}},
      {R"({"code":1,"suitarr":[{"suitid":12}]})", std::nullopt},
      {R"({"code":"0","suitarr":[{"suitid":12}]})", std::nullopt},
      {R"({"suitarr":[{"suitid":12}]})", std::nullopt},
      {R"({"code":0,"suitarr":{"suitid":12}})", std::nullopt},
      {R"({"code":0})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto list = THEmojisPackageParser::emojiPackagesWithSourceData(json(c.reply));
    // Presence is compared first, so an unexpected list fails here rather than in the id
    // comparison.
    ASSERT_EQ(list.has_value(), c.ids.has_value()) << c.reply;
    if (!list) continue;
    std::vector<std::string> ids;
    for (const auto& p : *list) ids.push_back(p->identifier);
    EXPECT_EQ(ids, *c.ids) << c.reply;
  }
}

TEST_F(EmojiPackageModelTest, PackageFields) {
  // This reply mixes forms on purpose: desc is a number, tabpic2xen is empty, begintime is
  // unreadable text and endtime is a number.
  auto full = THEmojisPackageParser::emojiPackageWithSourceData(json(R"({
    "suitid": 12, "title": "萌兔", "totalprice": 1.5, "type": 1, "desc": 42,
    "preview0": "http://p/i.png", "preview1": "http://p/p.png", "tabpic2x": "http://p/t.png", "tabpic2xen": "",
    "addtime": "2014-02-14 10:00:00", "begintime": "soon", "endtime": 20140214, "itemwidth": 200, "itemheight": 120})"));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->identifier, "12");
  EXPECT_EQ(full->name, "萌兔");
  EXPECT_FLOAT_EQ(full->price, 1.5f);
  EXPECT_EQ(full->type, 1);
  EXPECT_EQ(full->packDescription, "42");  // a number taken as its text
  EXPECT_EQ(full->iconUrl, "http://p/i.png");
  EXPECT_EQ(full->previewImageUrl, "http://p/p.png");
  EXPECT_EQ(full->tabButtonDisableImageUrl, "http://p/t.png");  // "" takes the normal picture
  ASSERT_TRUE(full->publishDate);
  // 1392343200 is 2014-02-14 02:00:00 UTC. That is 10:00 at UTC+8, so the string was read in the
  // zone set in SetUp; reading it as UTC would give 28800 more.
  EXPECT_EQ(full->publishDate->timeIntervalSince1970(), 1392343200);  // 10:00 in Shanghai
  EXPECT_FALSE(full->beginDate);                                      // unreadable
  EXPECT_FALSE(full->endDate);                                        // not a string
  EXPECT_EQ(full->width, 200);
  EXPECT_EQ(full->height, 120);

  // A minimal reply: no tabpic2xen key, no title, no itemheight, and type and totalprice given as
  // strings.
  auto bare = THEmojisPackageParser::emojiPackageWithSourceData(
      json(R"({"suitid": 13, "tabpic2x": "http://p/t.png", "itemwidth": 200, "type": "1", "totalprice": "9"})"));
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->tabButtonDisableImageUrl);  // absent stays empty
  EXPECT_FALSE(bare->name);
  // itemwidth 200 is present but both sides come out 140, so a width given without itemheight is
  // not used.
  EXPECT_EQ(bare->width, 140);
  EXPECT_EQ(bare->height, 140);
  // type and totalprice given as strings are not converted; both fall to 0.
  EXPECT_EQ(bare->type, 0);
  EXPECT_EQ(bare->price, 0);

  EXPECT_EQ(THEmojisPackageParser::emojiPackageUrlWithSourceData(json(R"({"pkgurl":"http://p/a.zip"})")),
            "http://p/a.zip");
  EXPECT_FALSE(THEmojisPackageParser::emojiPackageUrlWithSourceData(json(R"({"code":0})")));
}

// The next collection index is 0 at the start, so the indexes below count from an empty store.
TEST_F(EmojiPackageModelTest, IndexesLookupsAndRemoval) {
  auto db = THEmojiDataBase::sharedDataBase();
  EXPECT_EQ(db->nextEmojiCollectionIndex(), 0);
  // Emoji numbers are given as {3, 1, 2}, and allEmojiData below returns them ordered 1, 2, 3.
  auto first = install("12", {3, 1, 2});
  auto second = install("13", {1});
  EXPECT_EQ(first->index(), 0);
  EXPECT_EQ(second->index(), 1);
  // Installed once: a second preparation hands back the package as it is.
  auto again = install("12", {9});
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->emojis().size(), 3u);
  // The repeated install of "12" returns the same object with its 3 original emojis, not the new
  // {9}, and it takes no index: the next index stays 2.
  EXPECT_EQ(db->nextEmojiCollectionIndex(), 2);

  std::vector<int32_t> order;
  for (const auto& e : first->allEmojiData()) order.push_back(e->emojiIndex());
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_NE(db->emojiDataWithPackageIdentifier("12", 2), nullptr);
  EXPECT_EQ(db->emojiDataWithPackageIdentifier("12", 2)->url(), "http://pic.example/12/2.png");
  // A lookup needs both the package id and the emoji number to match; number 7 in package 12 and
  // anything in package 99 give null.
  EXPECT_EQ(db->emojiDataWithPackageIdentifier("12", 7), nullptr);
  EXPECT_EQ(db->emojiDataWithPackageIdentifier("99", 1), nullptr);

  // A listed package that is installed is marked so.
  auto list =
      THEmojisPackageParser::emojiPackagesWithSourceData(json(R"({"code":0,"suitarr":[{"suitid":12},{"suitid":15}]})"));
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0]->status, THEmojiPackage::kInstalled);
  EXPECT_EQ((*list)[1]->status, THEmojiPackage::kNotInstalled);

  // Saving first means hasChanges below reflects only what the removal itself leaves unsaved.
  db->save();
  // The server's remote-control order removes every package through the module's action.
  THServerRemoteControlHandlers::run(0x40, nullptr);
  THServerRemoteControlHandlers::resetForTesting();
  // Removal is checked at three levels: no unsaved changes, no collections in the database and no
  // THEmojiData rows in the store.
  EXPECT_FALSE(SNSCoreData::sharedCoreData()->context()->hasChanges());
  EXPECT_TRUE(db->allEmojiCollectionData().empty());
  auto context = SNSCoreData::sharedCoreData()->context();
  EXPECT_TRUE(context->fetch<THEmojiData>(platform::FetchRequest(THEmojiData::kEntityName))->empty());
  EXPECT_EQ(install("14", {1})->index(), 0);  // numbering starts again
}

TEST_F(EmojiPackageModelTest, InstallationPlan) {
  THEmojiPackage package;
  package.identifier = "20";
  package.width = 120;
  package.height = 100;
  package.tabButtonImageUrl = "http://p/t.png";
  package.tabButtonDisableImageUrl = "http://p/s.png";
  // The items cover these cases: 1 has itemtype 2 with both a gif and a png; 2 has itemtype 1; 3
  // has a file name with "../"; 4 has a name inside a subfolder; 5 has a file: address; 6 has no
  // file name.
  const Value config = json(R"({"code":0,"itemarr":[
    {"id":1,"itemtype":2,"gif2xurl":"http://p/g1.gif","gif2x":"g1.gif","png2xurl":"http://p/no.png","png2x":"no.png","itemtitle":"跳"},
    {"id":2,"itemtype":1,"gif2xurl":"http://p/no.gif","gif2x":"no.gif","png2xurl":"http://p/e2.png","png2x":"e2.png"},
    {"id":3,"png2xurl":"http://p/e3.png","png2x":"../e3.png"},
    {"id":4,"png2xurl":"http://p/e4.png","png2x":"sub/e4.png"},
    {"id":5,"png2xurl":"file:///etc/passwd","png2x":"e5.png"},
    {"id":6,"png2xurl":"http://p/e6.png"}]})");
  auto c = THEmojisPackageParser::emojiCollectionWithConfig(config, package);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->identifier(), "20");
  EXPECT_EQ(c->tabImageUrl(), "http://p/t.png");
  EXPECT_EQ(c->tabDisableImageUrl(), "http://p/s.png");
  // Unpacking goes to "__emojiTmp/<uncompressIdentifier>" under the caches folder, and preparing
  // the package has already created that folder.
  EXPECT_EQ(c->uncompressTempPath, "__emojiTmp");
  EXPECT_EQ(c->destPath, "__emojiTmp/" + c->uncompressIdentifier);
  const std::string caches = platform::Sandbox::cachesPath();
  EXPECT_TRUE(std::filesystem::is_directory(caches + "/" + c->destPath));

  auto emoji = c->allEmojiData();
  ASSERT_EQ(emoji.size(), 6u);  // every emoji is recorded
  // Item 1, with itemtype 2, takes its gif address and item 2, with itemtype 1, its png address.
  // Width and height come from the package, since the items carry none.
  EXPECT_EQ(emoji[0]->url(), "http://p/g1.gif");
  EXPECT_EQ(emoji[0]->type(), 2);
  EXPECT_EQ(emoji[0]->name(), "跳");
  EXPECT_EQ(emoji[0]->width(), 120);
  EXPECT_EQ(emoji[0]->height(), 100);
  EXPECT_EQ(emoji[1]->url(), "http://p/e2.png");
  // Files move only from plain names to the cache files of web addresses.
  auto resources = SLResourceManager::sharedManager();
  const std::string dest = caches + "/" + c->destPath + "/";
  // Only items 1 and 2 get a move. Items 3 and 4 have names with folder parts, item 5 has a file:
  // address and item 6 has no name. Sources lie in the unpack folder; targets are the resource
  // manager's cache paths for the same addresses, in the same order.
  EXPECT_EQ(c->sourceFilePaths, (std::vector<std::string>{dest + "g1.gif", dest + "e2.png"}));
  EXPECT_EQ(c->cacheFilePaths, (std::vector<std::string>{resources->absolutePathForUrl("http://p/g1.gif"),
                                                         resources->absolutePathForUrl("http://p/e2.png")}));
}

}  // namespace

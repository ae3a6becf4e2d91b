#include "app/richtext/emoji/THEmojisPackageParser.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceUtil.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"

namespace {

using platform::Value;

// A text field: a string as it is, another non-null value as its text form, else nothing.
std::optional<std::string> emojiParserText(const Value& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isString()) return v.string();
  return v.description();
}

std::optional<platform::Date> emojiParserDate(const Value& v) {
  if (!v.isString()) return std::nullopt;
  return SLDateUtil::convertToDateFromString(v.string(), THEmojisPackageParser::kDateFormat);
}

}  // namespace

std::optional<std::vector<std::shared_ptr<THEmojiPackage>>> THEmojisPackageParser::emojiPackagesWithSourceData(
    const Value& source) {
  const Value& code = source["code"];
  if (!code.isNumber() || code.doubleValue() != 0) return std::nullopt;
  const Value& list = source["suitarr"];
  if (!list.isArray()) return std::nullopt;
  std::vector<std::shared_ptr<THEmojiPackage>> packages;
  auto db = THEmojiDataBase::sharedDataBase();
  const size_t n = std::min(list.size(), kMaxPackages);
  for (size_t i = 0; i < n; ++i) {
    auto package = emojiPackageWithSourceData(list.at(i));
    if (!package) continue;
    package->status =
        db->emojiCollectionWithIdentifier(package->identifier) ? THEmojiPackage::kInstalled : THEmojiPackage::kNotInstalled;
    packages.push_back(std::move(package));
  }
  return packages;
}

std::shared_ptr<THEmojiPackage> THEmojisPackageParser::emojiPackageWithSourceData(const Value& source) {
  if (!source.isDictionary()) return nullptr;
  const Value& suitid = source["suitid"];
  if (!suitid.isNumber()) return nullptr;
  auto package = std::make_shared<THEmojiPackage>();
  package->identifier = suitid.description();
  if (const Value& price = source["totalprice"]; price.isNumber()) package->price = static_cast<float>(price.doubleValue());
  package->name = emojiParserText(source["title"]);
  package->packDescription = emojiParserText(source["desc"]);
  package->iconUrl = emojiParserText(source["preview0"]);
  package->previewImageUrl = emojiParserText(source["preview1"]);
  package->tabButtonImageUrl = emojiParserText(source["tabpic2x"]);
  package->tabButtonDisableImageUrl = emojiParserText(source["tabpic2xen"]);
  if (package->tabButtonDisableImageUrl && package->tabButtonDisableImageUrl->empty())
    package->tabButtonDisableImageUrl = package->tabButtonImageUrl;
  if (const Value& type = source["type"]; type.isNumber()) package->type = static_cast<int32_t>(type.int64Value());
  package->publishDate = emojiParserDate(source["addtime"]);
  package->beginDate = emojiParserDate(source["begintime"]);
  package->endDate = emojiParserDate(source["endtime"]);
  const Value& w = source["itemwidth"];
  const Value& h = source["itemheight"];
  if (w.isNumber() && h.isNumber()) {
    package->width = static_cast<int32_t>(w.int64Value());
    package->height = static_cast<int32_t>(h.int64Value());
  }
  return package;
}

std::optional<std::string> THEmojisPackageParser::emojiPackageUrlWithSourceData(const Value& source) {
  return emojiParserText(source["pkgurl"]);
}

std::shared_ptr<THEmojiCollectionData> THEmojisPackageParser::emojiCollectionWithConfig(const Value& config,
                                                                                      const THEmojiPackage& package) {
  auto db = THEmojiDataBase::sharedDataBase();
  if (auto installed = db->emojiCollectionWithIdentifier(package.identifier)) return installed;

  const std::string uuid = SNSUUID::UUID();
  const std::string destPath = fmt::format("{}/{}", kTempFolder, uuid);
  SLResourceUtil::createDirectoryInCacheDir(kTempFolder);
  SLResourceUtil::createDirectoryInCacheDir(destPath);
  const std::string caches = platform::Sandbox::cachesPath();

  const int32_t index = db->nextEmojiCollectionIndex();
  auto collection = db->newEmojiCollectionData();
  if (!collection) return nullptr;
  collection->setIdentifier(package.identifier);
  collection->setIndex(int64_t{index});
  collection->setTabImageUrl(package.tabButtonImageUrl);
  collection->setTabDisableImageUrl(package.tabButtonDisableImageUrl);

  const Value& items = config["itemarr"];
  const size_t n = items.isArray() ? std::min(items.size(), kMaxEmojis) : 0;
  for (size_t i = 0; i < n; ++i) {
    const Value& item = items.at(i);
    auto emoji = db->newEmojiData();
    if (!emoji) break;
    if (const Value& id = item["id"]; id.isNumber()) emoji->setIndex(id.int64Value());
    const Value& itemType = item["itemtype"];
    if (itemType.isNumber()) emoji->setType(itemType.int64Value());
    const bool gif = itemType.isNumber() && itemType.int64Value() == THEmojiData::kGifType;
    auto url = emojiParserText(item[gif ? "gif2xurl" : "png2xurl"]);
    auto file = emojiParserText(item[gif ? "gif2x" : "png2x"]);
    emoji->setUrl(url);
    emoji->setName(emojiParserText(item["itemtitle"]));
    emoji->setWidth(int64_t{package.width});
    emoji->setHeight(int64_t{package.height});
    collection->addEmojisObject(emoji);
    // A picture is moved only from a plain file name of the archive's folder to the cache file
    // of a web address.
    if (!url || !file || !platform::URL::isSafePathComponent(*file)) continue;
    const auto parsed = platform::URL::parse(*url);
    if (!parsed || !parsed->isHTTP()) continue;
    collection->sourceFilePaths.push_back(fmt::format("{}/{}/{}", caches, destPath, *file));
    // Only the path: the installation makes its folders, off the main thread.
    collection->cacheFilePaths.push_back(caches + "/" + SLResourceManager::relativePathForUrl(*url));
  }
  collection->destPath = destPath;
  collection->uncompressIdentifier = uuid;
  collection->uncompressTempPath = kTempFolder;
  return collection;
}

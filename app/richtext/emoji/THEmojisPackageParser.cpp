/*
 * Turns the store's JSON values into packages, and a package's obtain reply into an installation.
 * An installation is plain data plus a file plan under a fresh UUID folder in Caches.
 * insertEmojiCollection then creates the store objects from it. emojiCollectionWithConfig chains
 * the two steps unless the package is already installed.
 */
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
  // A number or other non-string value yields its description() text rather than nothing.
  if (v.isNull()) return std::nullopt;
  if (v.isString()) return v.string();
  return v.description();
}

std::optional<platform::Date> emojiParserDate(const Value& v) {
  // Non-string dates give nothing; the string is handed to SLDateUtil with kDateFormat.
  if (!v.isString()) return std::nullopt;
  return SLDateUtil::convertToDateFromString(v.string(), THEmojisPackageParser::kDateFormat);
}

}  // namespace

std::optional<std::vector<std::shared_ptr<THEmojiPackage>>> THEmojisPackageParser::emojiPackagesWithSourceData(
    const Value& source) {
  const Value& code = source["code"];
  // Only the number 0 passes: a string "0" or a missing code rejects the whole reply.
  if (!code.isNumber() || code.doubleValue() != 0) return std::nullopt;
  const Value& list = source["suitarr"];
  if (!list.isArray()) return std::nullopt;
  std::vector<std::shared_ptr<THEmojiPackage>> packages;
  auto db = THEmojiDataBase::sharedDataBase();
  // Entries past kMaxPackages are dropped without error.
  const size_t n = std::min(list.size(), kMaxPackages);
  for (size_t i = 0; i < n; ++i) {
    auto package = emojiPackageWithSourceData(list.at(i));
    // A bad entry is skipped, so one malformed package does not void the list.
    if (!package) continue;
    package->status = db->emojiCollectionWithIdentifier(package->identifier) ? THEmojiPackage::kInstalled
                                                                             : THEmojiPackage::kNotInstalled;
    packages.push_back(std::move(package));
  }
  // An empty suitarr gives an empty vector, not nothing.
  return packages;
}

std::shared_ptr<THEmojiPackage> THEmojisPackageParser::emojiPackageWithSourceData(const Value& source) {
  if (!source.isDictionary()) return nullptr;
  const Value& suitid = source["suitid"];
  // The identifier is the number's text and is the key used for store lookups.
  if (!suitid.isNumber()) return nullptr;
  auto package = std::make_shared<THEmojiPackage>();
  package->identifier = suitid.description();
  if (const Value& price = source["totalprice"]; price.isNumber())
    package->price = static_cast<float>(price.doubleValue());
  package->name = emojiParserText(source["title"]);
  package->packDescription = emojiParserText(source["desc"]);
  package->iconUrl = emojiParserText(source["preview0"]);
  package->previewImageUrl = emojiParserText(source["preview1"]);
  package->tabButtonImageUrl = emojiParserText(source["tabpic2x"]);
  package->tabButtonDisableImageUrl = emojiParserText(source["tabpic2xen"]);
  // An empty disabled URL falls back to the normal tab URL; an absent one stays absent.
  if (package->tabButtonDisableImageUrl && package->tabButtonDisableImageUrl->empty())
    package->tabButtonDisableImageUrl = package->tabButtonImageUrl;
  if (const Value& type = source["type"]; type.isNumber()) package->type = static_cast<int32_t>(type.int64Value());
  package->publishDate = emojiParserDate(source["addtime"]);
  package->beginDate = emojiParserDate(source["begintime"]);
  package->endDate = emojiParserDate(source["endtime"]);
  // Width and height are set only as a pair; if either is missing, both keep the package's
  // defaults.
  const Value& w = source["itemwidth"];
  const Value& h = source["itemheight"];
  if (w.isNumber() && h.isNumber()) {
    package->width = static_cast<int32_t>(w.int64Value());
    package->height = static_cast<int32_t>(h.int64Value());
  }
  return package;
}

std::optional<std::string> THEmojisPackageParser::emojiPackageUrlWithSourceData(const Value& source) {
  // The URL is returned as given; its scheme is not checked here.
  return emojiParserText(source["pkgurl"]);
}

std::shared_ptr<THEmojiCollectionData> THEmojisPackageParser::emojiCollectionWithConfig(const Value& config,
                                                                                        const THEmojiPackage& package) {
  // An installed package is returned as it is, and no folders or store objects are created for it.
  if (auto installed = THEmojiDataBase::sharedDataBase()->emojiCollectionWithIdentifier(package.identifier))
    return installed;
  return insertEmojiCollection(installationWithConfig(config, package));
}

THEmojiInstallation THEmojisPackageParser::installationWithConfig(const Value& config, const THEmojiPackage& package) {
  THEmojiInstallation out;
  // Each call gets a new UUID folder, so two installations of one package never share files.
  const std::string uuid = SNSUUID::UUID();
  const std::string destPath = fmt::format("{}/{}", kTempFolder, uuid);
  // The parent folder is created before destPath, which lies inside it.
  SLResourceUtil::createDirectoryInCacheDir(kTempFolder);
  SLResourceUtil::createDirectoryInCacheDir(destPath);
  const std::string caches = platform::Sandbox::cachesPath();

  out.identifier = package.identifier;
  out.tabImageUrl = package.tabButtonImageUrl;
  out.tabDisableImageUrl = package.tabButtonDisableImageUrl;
  const Value& items = config["itemarr"];
  // A missing or non-array itemarr yields a package with no emoji.
  const size_t n = items.isArray() ? std::min(items.size(), kMaxEmojis) : 0;
  out.emojis.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Value& item = items.at(i);
    THEmojiInstallation::Emoji emoji;
    if (const Value& id = item["id"]; id.isNumber()) emoji.index = id.int64Value();
    const Value& itemType = item["itemtype"];
    if (itemType.isNumber()) emoji.type = itemType.int64Value();
    // Without a numeric itemtype, the png keys are used.
    const bool gif = itemType.isNumber() && itemType.int64Value() == THEmojiData::kGifType;
    auto url = emojiParserText(item[gif ? "gif2xurl" : "png2xurl"]);
    auto file = emojiParserText(item[gif ? "gif2x" : "png2x"]);
    emoji.url = url;
    emoji.name = emojiParserText(item["itemtitle"]);
    emoji.width = package.width;
    emoji.height = package.height;
    // The emoji is kept even when its file is refused below. The two path lists are therefore
    // parallel to each other but not to emojis.
    out.emojis.push_back(std::move(emoji));
    // A picture is moved only from a plain file name of the archive's folder to the cache file
    // of a web address.
    if (!url || !file || !platform::URL::isSafePathComponent(*file)) continue;
    const auto parsed = platform::URL::parse(*url);
    if (!parsed || !parsed->isHTTP()) continue;
    // With Caches at /C, UUID U and file a.png, this gives /C/__emojiTmp/U/a.png.
    out.sourceFilePaths.push_back(fmt::format("{}/{}/{}", caches, destPath, *file));
    // Only the path: the installation makes its folders, off the main thread.
    out.cacheFilePaths.push_back(caches + "/" + SLResourceManager::relativePathForUrl(*url));
  }
  out.destPath = destPath;
  out.uncompressIdentifier = uuid;
  out.uncompressTempPath = kTempFolder;
  return out;
}

std::shared_ptr<THEmojiCollectionData> THEmojisPackageParser::insertEmojiCollection(
    const THEmojiInstallation& installation) {
  auto db = THEmojiDataBase::sharedDataBase();
  // The index is taken before the collection is created, so the new package goes after those
  // already stored.
  const int32_t index = db->nextEmojiCollectionIndex();
  auto collection = db->newEmojiCollectionData();
  // Returns nullptr when the store cannot create the object.
  if (!collection) return nullptr;
  collection->setIdentifier(installation.identifier);
  collection->setIndex(int64_t{index});
  collection->setTabImageUrl(installation.tabImageUrl);
  collection->setTabDisableImageUrl(installation.tabDisableImageUrl);
  for (const auto& e : installation.emojis) {
    auto emoji = db->newEmojiData();
    // When no emoji object can be created, the loop stops, and the collection is returned with the
    // emoji added so far.
    if (!emoji) break;
    if (e.index) emoji->setIndex(*e.index);
    if (e.type) emoji->setType(*e.type);
    emoji->setUrl(e.url);
    emoji->setName(e.name);
    emoji->setWidth(e.width);
    emoji->setHeight(e.height);
    collection->addEmojisObject(emoji);
  }
  // The file plan rides on the returned object for whoever moves the unpacked pictures.
  collection->sourceFilePaths = installation.sourceFilePaths;
  collection->cacheFilePaths = installation.cacheFilePaths;
  collection->destPath = installation.destPath;
  collection->uncompressIdentifier = installation.uncompressIdentifier;
  collection->uncompressTempPath = installation.uncompressTempPath;
  return collection;
}

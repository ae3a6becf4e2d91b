/*
 * Decodes an attachment's richval text into its parsed form. THRichval parses the text as a JSON
 * array and takes its last element. The picture, voice and big-emoji constructors read their
 * fields from that element. Picture and voice constructors also look up bytes already in the
 * resource cache, and pictures are decoded through THPictureBounds, which may refuse them and
 * reuses earlier decodes. A field that is missing or of the wrong kind keeps its default.
 */
#include <algorithm>
#include <cmath>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/chat/parser/THRichval.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"

namespace {

using platform::Value;

// Null when there is no address or the cache holds no bytes for it. Otherwise THPictureBounds
// decodes the bytes, and gives null for a picture over its bound.
std::shared_ptr<platform::Image> attachmentsCachedImage(const std::optional<std::string>& url) {
  if (!url) return nullptr;
  auto resource = SLResourceManager::sharedManager()->resourceWithUrl(url);
  if (!resource || resource->data.empty()) return nullptr;
  return THPictureBounds::imageWithUrl(*url, resource->data);
}

}  // namespace

// Text that is absent, empty, longer than kMaxRichvalBytes or not a JSON array gives an empty
// Value, so oversized text is never parsed.
Value THRichval::array(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > kMaxRichvalBytes) return Value();
  auto parsed = platform::Json::parse(*text);
  if (!parsed || !parsed->isArray()) return Value();
  return *parsed;
}

// For the text [{"width":1},{"width":2}] this gives {"width":2}; an empty array gives an empty
// Value.
Value THRichval::lastElement(const std::optional<std::string>& text) {
  Value list = array(text);
  if (list.empty()) return Value();
  return list.at(list.size() - 1);
}

THImageAttachment::THImageAttachment(const THMessageAttachment& attachment)
    : THImageAttachment(attachment.url(), attachment.paramString()) {}

THImageAttachment::THImageAttachment(const std::optional<std::string>& base,
                                     const std::optional<std::string>& paramString) {
  // Without an address, both addresses stay absent and both pictures stay null. The address "abc"
  // gives "abc800" and "abc200".
  if (base) {
    url = *base + kFullSizeSuffix;
    thumbUrl = *base + kThumbnailSuffix;
  }
  const Value last = THRichval::lastElement(paramString);
  const Value w = last["width"];
  const Value h = last["height"];
  // Two numbers are taken as they are. Otherwise both are read as text and converted with
  // intValue. If either cannot be read, the size stays 0x0.
  if (w.isNumber() && h.isNumber()) {
    size = {static_cast<float>(w.doubleValue()), static_cast<float>(h.doubleValue())};
  } else if (auto wt = SNSConvertUtil::stringWithObject(w), ht = SNSConvertUtil::stringWithObject(h); wt && ht) {
    size = {static_cast<float>(Value(*wt).intValue()), static_cast<float>(Value(*ht).intValue())};
  }
  // Both lookups use the suffixed addresses, so the cache must hold the pictures under those keys.
  image = attachmentsCachedImage(url);
  thumbImage = attachmentsCachedImage(thumbUrl);
}

THSoundAttachment::THSoundAttachment(const THMessageAttachment& attachment)
    : THSoundAttachment(attachment.url(), attachment.paramString()) {}

THSoundAttachment::THSoundAttachment(const std::optional<std::string>& address,
                                     const std::optional<std::string>& paramString)
    : url(address) {
  // An absent or empty address is never looked up, and data then stays empty.
  if (url && !url->empty()) {
    if (auto resource = SLResourceManager::sharedManager()->resourceWithUrl(url)) data = resource->data;
  }
  const Value last = THRichval::lastElement(paramString);
  const Value seconds = last["duration"];
  // A duration from the partner's message: a finite number of seconds within the bound, else 0.
  if (seconds.isNumber() && std::isfinite(seconds.doubleValue()))
    duration = std::clamp(seconds.doubleValue(), 0.0, kMaxDurationSeconds);
  // Absent when "id" is missing or cannot be read as text.
  identifier = SNSConvertUtil::stringWithObject(last["id"]);
  // A clip is kept in the cache under its clip id (the sender's once uploaded, and every clip
  // fetched for playing): found there when its address holds nothing.
  if (!data && identifier && !identifier->empty() && identifier->size() <= kMaxCacheKeyBytes) {
    if (auto resource = SLResourceManager::sharedManager()->resourceWithUrl(identifier)) data = resource->data;
  }
}

THEmojiAttachment::THEmojiAttachment(const THMessageAttachment& attachment)
    : THEmojiAttachment(attachment.url(), attachment.paramString()) {}

THEmojiAttachment::THEmojiAttachment(const std::optional<std::string>& address,
                                     const std::optional<std::string>& paramString)
    : url(address) {
  // No cache lookup is made and no picture is decoded here: only the address and the numbers are
  // kept.
  const Value last = THRichval::lastElement(paramString);
  const Value w = last["width"];
  const Value h = last["height"];
  // Width and height count only as a pair, so a number width with a text height leaves the size
  // 0x0.
  if (w.isNumber() && h.isNumber()) size = {static_cast<float>(w.doubleValue()), static_cast<float>(h.doubleValue())};
  // A type of 2 equals kAnimated; a non-number leaves type at 0.
  if (const Value t = last["emojitype"]; t.isNumber()) type = t.intValue();
  if (const Value n = last["emojiIdentifier"]; n.isNumber()) emojiIdentifier = n.intValue();
}

#pragma once
// THFavoriteMessageParser: the favourites' JSON (the read, add and removal replies of the
// favourites box) into favourites in the store, and chat messages into favourites. Every object
// made is inserted into the store's context at once; nothing is saved here. Wrong JSON types
// never fail a parse: a field of the wrong kind is skipped, and a reply whose "code" is not the
// number 0 adds and removes nothing. Times are whole seconds since 1970 (64-bit). Replies are
// bounded: at most kMaxReplyEntries entries of a list are read. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/favorites/THFavorMessageServiceResponse.h"
#include "app/chat/favorites/THFavoriteMessage.h"
#include "app/chat/favorites/THFavoriteMessageAttachment.h"
#include "platform/foundation/Value.h"

class THMessage;
class THMessageAttachment;

class THFavoriteMessageParser {
 public:
  using Messages = std::vector<std::shared_ptr<THFavoriteMessage>>;

  // The most entries of one list ("earwords", "syncdata", "retmap") read from a reply.
  static constexpr size_t kMaxReplyEntries = 1000;
  // The longest id read; longer ones are taken as absent.
  static constexpr size_t kMaxIdBytes = 128;

  static std::shared_ptr<THFavoriteMessage> favoriteMessageWithSourceData(const platform::Value& source);
  static std::shared_ptr<THFavoriteMessageAttachment> favoriteAttachmentWithSourceData(const platform::Value& source);
  static std::shared_ptr<THFavoriteMessage> favoriteMessageWithMessage(const THMessage& message);
  static std::shared_ptr<THFavoriteMessageAttachment> favoriteAttachmentWithAttachment(
      const THMessageAttachment& attachment);

  static void parseSourceDataToAddResponse(const platform::Value& reply, THFavorMessageServiceResponse& response);
  static void parseSourceDataToRemoveResponse(const platform::Value& reply, THFavorMessageServiceResponse& response);
  static void parseSourceDataToSyncResponse(const platform::Value& reply, THFavorMessageServiceResponse& response);

  static std::shared_ptr<THFavoriteMessage> messageInArray(const Messages& messages, const std::string& identifier);

  // A JSON string, or a number as its decimal text; nothing for other kinds and over-long texts.
  static std::optional<std::string> idText(const platform::Value& v);
  // A JSON number of seconds since 1970 as a date (whole seconds); nothing for other kinds.
  static std::optional<platform::Date> secondsDate(const platform::Value& v);
};

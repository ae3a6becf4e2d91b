#pragma once
// THMessageParser: the replies of the message commands into chat messages. Every received entry
// is matched against the store first (its "localid" against the client ids, its "id" against the
// server ids; "" never matches), so that a message is never stored twice: a stored one is marked
// sent and takes the server's id; a new one is created with its attachment. Entries missing their
// content, id or time are skipped. Nothing is saved here. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/parser/THMessageServiceResponse.h"
#include "platform/foundation/Value.h"

class THMessageParser {
 public:
  using Messages = std::vector<std::shared_ptr<THMessage>>;

  // The most entries of one reply that are read; the rest are ignored.
  static constexpr size_t kMaxReplyMessages = 1000;
  static constexpr const char* kEmptyContent = "[内容为空]";
  // Server times (seconds since 1970) taken from replies: anything outside this range, or not a
  // finite number, counts as absent.
  static constexpr double kMaxServerSeconds = 253402300799.0;  // 9999-12-31 23:59:59

  // A server time read from a reply value (a number), or nothing when absent or out of range.
  static std::optional<double> secondsWithObject(const platform::Value& value);

  // A new message, or null (not a dictionary, already stored, or incomplete).
  static std::shared_ptr<THMessage> messageWithSourceData(const platform::Value& entry);
  // A new attachment for a richval object with a "type" and a "url"; null otherwise.
  static std::shared_ptr<THMessageAttachment> messageAttachmentWithSourceData(const platform::Value& object,
                                                                              const std::string& sourceString);
  // The new messages of a reply's "data", oldest first (equal dates keep the reply's order).
  static Messages messagesWithSourceData(const platform::Value& entries);

  static void parseSourceDataToReadMessageResponse(const platform::Value& reply, THMessageServiceResponse& response);
  static void parseSourceDataToSendResponse(const platform::Value& reply, THMessageServiceResponse& response);
  static void parseSourceDataToDeleteResponse(const platform::Value& reply, THMessageServiceResponse& response);
};

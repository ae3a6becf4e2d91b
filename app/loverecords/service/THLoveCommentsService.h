#pragma once
// THLoveCommentsService: the comments and replies of one love record between the server and the
// couple's store ("twyn.cgireq.share": add a comment, add a reply, delete a comment, fetch a
// record's comments with their replies, which replace the stored ones and the comment count),
// and the class operations that fill comments and replies from reply dictionaries.
//
// Every request carries its own block: requests that overlap on one service are each answered
// once, by their own reply. Comment and reply text travels only as an encoded parameter value.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/loverecords/model/THLoveComment.h"
#include "app/loverecords/model/THLoveReply.h"
#include "platform/foundation/Value.h"

class SNSResponseProtocol;

// The answer of one comment request; `replyInfo` is the reply dictionary of a successful add.
class THLoveCommentsResponse : public THBaseServiceResponse {
 public:
  platform::Value replyInfo;
};

class THLoveCommentsService : public THBaseService, public std::enable_shared_from_this<THLoveCommentsService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THLoveCommentsResponse>&)>;

  static constexpr const char* kCommentAddCgi = "twyn_share_comment_add";
  static constexpr const char* kCommentDeleteCgi = "twyn_share_comment_del";
  static constexpr const char* kCommentGetCgi = "twyn_share_getcomment";
  static constexpr const char* kReplyAddCgi = "twyn_share_respone_add";
  static constexpr int32_t kTransferFailedCode = -404;
  // Bounds on what one fetch reply may make us store.
  static constexpr size_t kMaxCommentsPerReply = 1000;
  static constexpr size_t kMaxRepliesPerComment = 1000;
  static constexpr size_t kMaxTextBytes = 16 * 1024;
  // Comment times are 32-bit seconds.
  static constexpr double kMaxSeconds = 4294967295.0;

  static std::shared_ptr<THLoveCommentsService> sharedService();
  static void resetForTesting();

  // Requests; each is answered once through its own block (at once with -404 when nothing could
  // be sent).
  void addLoveCommentWithBlock(const std::optional<std::string>& recordId, const std::optional<std::string>& text,
                               Block block);
  void deleteLoveCommentWithBlock(const std::optional<std::string>& recordId,
                                  const std::optional<std::string>& commentId, Block block);
  void getLoveCommentWithBlock(const std::optional<std::string>& recordId, Block block);
  void addLoveReplyWithBlock(const std::optional<std::string>& recordId, const std::optional<std::string>& commentId,
                             const std::optional<std::string>& text, Block block);

  // The reply of one request, with that request's block.
  void handleResponse(const std::string& cgi, const std::shared_ptr<SNSResponseProtocol>& protocol, Block block);

  // Replaces the stored comments of the record with this server id by the dictionaries' (at
  // most kMaxCommentsPerReply) and sets its comment count; saves. Nothing for a non-list or an
  // unknown record.
  static void updateCommentsInCoreData(const platform::Value& comments, const std::optional<std::string>& recordId);
  static void initialCommentFromDic(const std::shared_ptr<THLoveComment>& comment, const platform::Value& dic);
  static void initialReplyFromDic(const std::shared_ptr<THLoveReply>& reply, const platform::Value& dic);
  // The server's answer to an add: id, nick, uin (and portrait), time; marked sent; saves.
  static void setNewCommentAttr(const std::shared_ptr<THLoveComment>& comment, const platform::Value& info);
  static void setNewReplyAttr(const std::shared_ptr<THLoveReply>& reply, const platform::Value& info);
  // The text as it is sent: emoji display tags to codes, then Unicode emoji to tags.
  static std::string wireText(const std::string& text);

 private:
  void send(const char* cgi, platform::Value params, Block block);
};

#pragma once
// The comment and reply rows of the record detail screen. The rows of one record's comments and
// replies draw one speech bubble together: each row draws its piece by its position code (0 top,
// 2 middle, 1 bottom, 3 single). A comment shows its author's portrait, name, time and text; a
// reply its author's name and text. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/loverecords/model/THLoveComment.h"
#include "app/loverecords/model/THLoveReply.h"
#include "app/richtext/SNSTextView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THLoveCommentPortraitLoader;

enum THCommentCellSeq : int32_t {
  kCommentSeqTop = 0,
  kCommentSeqBottom = 1,
  kCommentSeqMiddle = 2,
  kCommentSeqSingle = 3
};

// Who wrote a comment or reply, as far as the look goes: the name colour and pictures.
struct THCommentAuthorLook {
  std::string portraitBack;
  std::string placeholder;
  platform::Color nameColor;
  // "me", "partner" or "guest".
  std::string who;
  static THCommentAuthorLook forUin(const std::optional<std::string>& uin);
};

class THLoveCommentEditCell : public platform::TableViewCell {
 public:
  static constexpr double kTextWidth = 250;

  THLoveCommentEditCell();
  ~THLoveCommentEditCell() override;

  std::shared_ptr<THLoveComment> loveComment;
  int32_t cellSeq = kCommentSeqSingle;

  const std::shared_ptr<platform::ImageView>& headImgView() const { return head_; }
  const std::shared_ptr<platform::ImageView>& headBackImgView() const { return headBack_; }
  const std::shared_ptr<platform::Label>& nickNameLabel() const { return nick_; }
  const std::shared_ptr<platform::ImageView>& commentBackImgView() const { return bubble_; }
  const std::shared_ptr<SNSTextView>& commentInfoView() const { return commentInfo_; }
  const std::shared_ptr<SNSTextView>& timeInfoView() const { return timeInfo_; }
  const THCommentAuthorLook& look() const { return look_; }

  void layoutCommentCell();
  void getImages();
  void setDate(platform::Date date);
  // The portrait address of the comment's author (only http and https).
  std::optional<std::string> getHeadURL() const;
  void portraitLoaded(const std::string& url, const platform::Data& data);

  // The comment's text height in the view (35 added for the name and time; 35 without a view).
  static double getCommentCellHeight(const std::shared_ptr<THLoveComment>& comment,
                                     const std::shared_ptr<SNSTextView>& textView);
  // Fills the view with the text, 250 wide, and sizes it to the text.
  static void fillTextView(SNSTextView& view, const std::string& text);

 private:
  std::shared_ptr<platform::ImageView> head_, headBack_, bubble_;
  std::shared_ptr<platform::Label> nick_;
  std::shared_ptr<SNSTextView> commentInfo_, timeInfo_;
  std::shared_ptr<THLoveCommentPortraitLoader> loader_;
  THCommentAuthorLook look_;
};

class THLoveReplyEditCell : public platform::TableViewCell {
 public:
  THLoveReplyEditCell();

  std::shared_ptr<THLoveReply> loveReply;
  int32_t cellSeq = kCommentSeqSingle;

  const std::shared_ptr<platform::Label>& nickLabel() const { return nick_; }
  const std::shared_ptr<platform::ImageView>& replyBackImgView() const { return bubble_; }
  const std::shared_ptr<SNSTextView>& replyInfoView() const { return replyInfo_; }
  const THCommentAuthorLook& look() const { return look_; }

  void layoutReplyCell();
  // The reply's text height in the view (12 added; 12 without a view).
  static double getReplyCellHeight(const std::shared_ptr<THLoveReply>& reply,
                                   const std::shared_ptr<SNSTextView>& textView);

 private:
  std::shared_ptr<platform::Label> nick_;
  std::shared_ptr<platform::ImageView> bubble_;
  std::shared_ptr<SNSTextView> replyInfo_;
  THCommentAuthorLook look_;
};

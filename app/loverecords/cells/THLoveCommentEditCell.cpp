/*
 * Builds and lays out the comment and reply rows. Static helpers fill and size text views, so the
 * table can measure row heights before any cell exists. Each row's layout method reads the fields
 * set on it (the comment or reply and its position code), rebuilds its text view, and sizes its
 * bubble piece to the row's current height. Comment portraits come from the resource manager
 * through a small loader that holds the cell weakly. The portrait is applied only if it still
 * matches the cell's author.
 */
#include "app/loverecords/cells/THLoveCommentEditCell.h"

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Transaction.h"

using platform::Color;
using platform::Rect;

namespace {

// The bubble starts at x 50 and is 262 wide, so it ends at x 312 in the 320-wide row.
constexpr double kBubbleX = 50, kBubbleWidth = 262;
// Top and single rows move their content down 5. Bottom and single bubbles end 8 short of the row,
// leaving a gap under the group.
constexpr double kSeqDown = 5, kSeqShorter = 8;

// Only these two schemes are accepted as portrait addresses.
bool commentIsWebAddress(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// The bubble piece of a position code: its picture and caps, and a plain fill without the picture.
void setBubble(platform::ImageView& bubble, int32_t seq) {
  struct Piece {
    const char* name;
    int left, top;
  };
  static const Piece pieces[] = {{"record-commentReplyTopBg.png", 100, 10},
                                 {"record-commentReplyBottomBg.png", 50, 3},
                                 {"record-commentReplyMiddleBg.png", 100, 2},
                                 {"record-commentReplySingleBg.png", 100, 16}};
  // The table order matches the position codes: 0 top, 1 bottom, 2 middle, 3 single. Any code
  // outside 0–3, such as 7, draws the single piece with caps 100 and 16.
  const Piece& piece = pieces[seq >= 0 && seq <= 3 ? seq : kCommentSeqSingle];
  auto image = platform::Image::imageNamed(piece.name);
  // If the picture is missing, the bubble becomes a solid light fill instead of an empty clear
  // view.
  bubble.setImage(image ? image->stretchableImage(piece.left, piece.top) : nullptr);
  bubble.setBackgroundColor(image ? std::optional<Color>(Color::clear()) : Color::rgba(0.96, 0.95, 0.93));
}

// For example, a bottom row 60 high gets a bubble 52 high, while a middle row keeps all 60.
double seqHeightAdjust(int32_t seq) {
  return (seq == kCommentSeqBottom || seq == kCommentSeqSingle) ? kSeqShorter : 0;
}

std::shared_ptr<SNSTextView> makeText() {
  auto view = std::make_shared<SNSTextView>(Rect{0, 0, THLoveCommentEditCell::kTextWidth, 0});
  // Text views ignore touches, so taps fall through to the row.
  view->setUserInteractionEnabled(false);
  return view;
}

}  // namespace

// The resource manager keeps this loader, not the cell. Its weak reference lets a row go away
// while a portrait is still downloading.
class THLoveCommentPortraitLoader : public SLResourceManagerDelegate {
 public:
  explicit THLoveCommentPortraitLoader(std::weak_ptr<THLoveCommentEditCell> cell) : cell_(std::move(cell)) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    // Both the address and the data are passed on, so the cell can check that the portrait is
    // still its own.
    if (auto cell = cell_.lock(); cell && res) cell->portraitLoaded(res->url, res->data);
    return true;
  }
  // On a download error the placeholder portrait simply stays.
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override { return true; }

 private:
  std::weak_ptr<THLoveCommentEditCell> cell_;
};

// The uin is matched against the user first and then the partner. A missing home info or missing
// uin gives the guest look. Sex 1 gets the male look; any other value, 0 included, gets the female
// look.
THCommentAuthorLook THCommentAuthorLook::forUin(const std::optional<std::string>& uin) {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  std::shared_ptr<THUserInfo> person;
  THCommentAuthorLook look;
  if (home && uin && home->userInfo && home->userInfo->uin() == uin) {
    person = home->userInfo;
    look.who = "me";
  } else if (home && uin && home->pairInfo && home->pairInfo->uin() == uin) {
    person = home->pairInfo;
    look.who = "partner";
  }
  if (!person) {
    look.who = "guest";
    look.portraitBack = "record-detail-comment-guest-thumb.png";
    look.placeholder = "avatar_guest.png";
    look.nameColor = Color::white(0.4);
  } else if (person->sex() == 1) {
    look.portraitBack = "record-detail-comment-male-thumb.png";
    look.placeholder = "avatar_male.png";
    look.nameColor = Color::rgba(114 / 255.0, 223 / 255.0, 251 / 255.0);
  } else {
    look.portraitBack = "record-detail-comment-female-thumb.png";
    look.placeholder = "avatar_female.png";
    look.nameColor = Color::rgba(254 / 255.0, 180 / 255.0, 197 / 255.0);
  }
  return look;
}

void THLoveCommentEditCell::fillTextView(SNSTextView& view, const std::string& text) {
  // The width is reset to 250 and the height to 0 first, so text from an earlier fill cannot
  // affect this measure.
  view.setFrame({view.frame().origin.x, view.frame().origin.y, kTextWidth, 0});
  view.maxTextWidth = kTextWidth;
  SNSTextViewComponentsProvider provider(SNSTextFormat::defaultTextFormat(), SNSTextFormat::defaultLinkTextFormat());
  // The limit of 10000 sits where THLoveRecordCell passes its line limit. Link formatting is
  // applied both when summarising and when building components.
  const std::string summary = SNSTextViewComponentsProvider::summaryWithContentText(
      text, SNSTextFormat::defaultLinkTextFormat(), 10000, kTextWidth);
  view.setTextViewComponents(provider.componentsDetectDefaultWithContentText(summary));
  const Rect f = view.frame();
  // The frame shrinks to the text. Callers read textHeight afterwards to size rows.
  view.setFrame({f.origin.x, f.origin.y, view.textWidth(), view.textHeight()});
}

double THLoveCommentEditCell::getCommentCellHeight(const std::shared_ptr<THLoveComment>& comment,
                                                   const std::shared_ptr<SNSTextView>& textView) {
  // With no view or no comment, only the fixed 35 for name and time is returned. A comment whose
  // text measures 42 high gives a row of 77.
  if (!textView || !comment) return 35;
  fillTextView(*textView, comment->contentInfo().value_or(""));
  return textView->textHeight() + 35;
}

THLoveCommentEditCell::THLoveCommentEditCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, "THLoveCommentEditCell") {
  // The row starts at 320 by 60. The layout methods size the bubble from the row's real height
  // later.
  setFrame({0, 0, 320, 60});
  setBackgroundColor(Color::clear());
  // Subviews are added in this order, so the name and portrait draw over the bubble.
  bubble_ = std::make_shared<platform::ImageView>(Rect{kBubbleX, 0, kBubbleWidth, 60});
  contentView()->addSubview(bubble_);
  headBack_ = std::make_shared<platform::ImageView>(Rect{8, 8, 38, 38});
  contentView()->addSubview(headBack_);
  head_ = std::make_shared<platform::ImageView>(Rect{10, 10, 34, 34});
  head_->setClipsToBounds(true);
  contentView()->addSubview(head_);
  nick_ = std::make_shared<platform::Label>(Rect{60, 6, 200, 16});
  nick_->setFont(platform::Font::boldSystemFont(13));
  nick_->setBackgroundColor(Color::clear());
  contentView()->addSubview(nick_);
}

THLoveCommentEditCell::~THLoveCommentEditCell() = default;

// Set loveComment and cellSeq, and let the row get its final height, before calling this. Disabled
// actions make reused rows jump to new frames without animating.
void THLoveCommentEditCell::layoutCommentCell() {
  if (!loveComment) return;
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  nick_->setText(loveComment->nickName().value_or(""));
  look_ = THCommentAuthorLook::forUin(loveComment->uin());
  headBack_->setImage(platform::Image::imageNamed(look_.portraitBack));
  head_->setImage(platform::Image::imageNamed(look_.placeholder));
  nick_->setTextColor(look_.nameColor);

  const double down = (cellSeq == kCommentSeqTop || cellSeq == kCommentSeqSingle) ? kSeqDown : 0;
  // Rows are reused, so the previous comment's text view is removed before a new one may be built.
  if (commentInfo_) commentInfo_->removeFromSuperview();
  commentInfo_ = nullptr;
  const std::string text = loveComment->contentInfo().value_or("");
  // A comment with no text gets no new time or text view.
  if (!text.empty()) {
    setDate(loveComment->date().value_or(platform::Date()));
    const Rect t = timeInfo_->frame();
    // The time sits under the name at x 56; the text follows at y 37, both moved down with the
    // group's first row.
    timeInfo_->setFrame({56, 22 + down, t.size.width, t.size.height});
    commentInfo_ = makeText();
    commentInfo_->setFrame({60, 37 + down, kTextWidth, 0});
    fillTextView(*commentInfo_, text);
    contentView()->addSubview(commentInfo_);
  }
  nick_->setFrame({60, 6 + down, 200, 16});
  headBack_->setFrame({8, 8 + down, 38, 38});
  head_->setFrame({10, 10 + down, 34, 34});
  setBubble(*bubble_, cellSeq);
  // For example, a single row 80 high gets a bubble 72 high.
  bubble_->setFrame({kBubbleX, 0, kBubbleWidth, bounds().size.height - seqHeightAdjust(cellSeq)});
  platform::Transaction::commit();
}

void THLoveCommentEditCell::setDate(platform::Date date) {
  const std::string text = THLoveRecordCell::dateText(date, THDateUtil::serverDate());
  // The time view is made once per row and then refilled on each call.
  if (!timeInfo_) {
    timeInfo_ = std::make_shared<SNSTextView>(bounds());
    timeInfo_->setUserInteractionEnabled(false);
    contentView()->addSubview(timeInfo_);
  }
  auto format = std::make_shared<SNSTextFormat>(platform::Font::boldSystemFont(12), Color::white(0.8), 0);
  timeInfo_->setTextViewComponents(SNSTextView::ComponentList{std::make_shared<SNSStringComponent>(text, format)});
  // The view is drawn before its text size is read, and that size becomes its frame.
  timeInfo_->draw();
  const Rect f = timeInfo_->frame();
  timeInfo_->setFrame({f.origin.x, f.origin.y, timeInfo_->textWidth(), timeInfo_->textHeight()});
}

// The portrait address comes from the user, then the partner, and otherwise from the service by
// uin. A result that is not http or https counts as none.
std::optional<std::string> THLoveCommentEditCell::getHeadURL() const {
  if (!loveComment) return std::nullopt;
  const auto uin = loveComment->uin();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  std::optional<std::string> url;
  if (home && uin && home->userInfo && home->userInfo->uin() == uin) {
    url = home->userInfo->portraitUrl();
  } else if (home && uin && home->pairInfo && home->pairInfo->uin() == uin) {
    url = home->pairInfo->portraitUrl();
  } else if (uin) {
    url = THLoveRecordService::portraitUrlForUin(*uin);
  }
  if (!url || !commentIsWebAddress(*url)) return std::nullopt;
  return url;
}

// One loader per row is made on first use and reused for every later request.
void THLoveCommentEditCell::getImages() {
  const auto url = getHeadURL();
  if (!url) return;
  if (!loader_) {
    loader_ = std::make_shared<THLoveCommentPortraitLoader>(std::static_pointer_cast<THLoveCommentEditCell>(shared()));
  }
  SLResourceManager::sharedManager()->requestResourceWithUrl(*url, loader_);
}

void THLoveCommentEditCell::portraitLoaded(const std::string& url, const platform::Data& data) {
  const auto current = getHeadURL();
  // By the time the data arrives the row may show another author. Only data for the current
  // address is used, and undecodable data leaves the placeholder.
  if (!current || *current != url) return;
  if (auto image = platform::Image::imageWithData(data)) head_->setImage(image);
}

THLoveReplyEditCell::THLoveReplyEditCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, "THLoveReplyEditCell") {
  // The reply row starts at 320 by 40, has no portrait, and puts its name at the top.
  setFrame({0, 0, 320, 40});
  setBackgroundColor(Color::clear());
  bubble_ = std::make_shared<platform::ImageView>(Rect{kBubbleX, 0, kBubbleWidth, 40});
  contentView()->addSubview(bubble_);
  nick_ = std::make_shared<platform::Label>(Rect{60, 0, 200, 16});
  nick_->setFont(platform::Font::boldSystemFont(12));
  nick_->setBackgroundColor(Color::clear());
  contentView()->addSubview(nick_);
}

double THLoveReplyEditCell::getReplyCellHeight(const std::shared_ptr<THLoveReply>& reply,
                                               const std::shared_ptr<SNSTextView>& textView) {
  // With no view or no reply, only the fixed 12 is returned. Text 30 high gives a row of 42.
  if (!textView || !reply) return 12;
  THLoveCommentEditCell::fillTextView(*textView, reply->contentInfo().value_or(""));
  return textView->textHeight() + 12;
}

// Unlike the comment row, this one always builds its text view, even for empty text, and puts it
// 16 below the top, under the name.
void THLoveReplyEditCell::layoutReplyCell() {
  if (!loveReply) return;
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  nick_->setText(loveReply->nickName().value_or(""));
  look_ = THCommentAuthorLook::forUin(loveReply->uin());
  nick_->setTextColor(look_.nameColor);
  if (replyInfo_) replyInfo_->removeFromSuperview();
  replyInfo_ = makeText();
  replyInfo_->setFrame({60, 16, THLoveCommentEditCell::kTextWidth, 0});
  THLoveCommentEditCell::fillTextView(*replyInfo_, loveReply->contentInfo().value_or(""));
  contentView()->addSubview(replyInfo_);
  setBubble(*bubble_, cellSeq);
  bubble_->setFrame({kBubbleX, 0, kBubbleWidth, bounds().size.height - seqHeightAdjust(cellSeq)});
  platform::Transaction::commit();
}

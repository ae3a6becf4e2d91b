#pragma once
// The chat rows' handlers of taps and long presses, one per message kind, asked in turn by the
// chat screen: on a long press each tells the edit-menu entries it offers for the row (a union of
// the flags below), on a tap of a bubble each may take the tap (true: no later handler is asked).
//   THTextMessageCellHandler        type 1, no attachment: copy, favourite (+ resend when failed)
//   THAudioMessageCellHandler       type 1, voice: plays or stops the voice (see below)
//   THImageMessageCellHandler       type 1, picture: opens the previewer on that one picture
//   THQuickReplyMessageCellHandler  type 5: resend when failed
//   THInteractMessageCellHandler    type 2: copy
//   THPokeMessageCellHandler        type 4: opens the poke screen
// Big emoji have no handler. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/cells/THListCellFactory.h"
#include "app/chat/voice/SNSAmrAudioPlayerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/IndexPath.h"

class THMessage;
class THMessageSoundDataService;

namespace platform {
class TableView;
}

enum THMessageMenuFlag : int32_t {
  kTHMessageMenuCopy = 1,
  kTHMessageMenuFavorite = 4,
  kTHMessageMenuResend = 8,
  kTHMessageMenuSave = 16,
};

class THBaseMessageCellHandler {
 public:
  THBaseMessageCellHandler(int32_t messageType, int32_t attachmentType);
  virtual ~THBaseMessageCellHandler() = default;

  int32_t messageType() const { return messageType_; }
  int32_t attachmentType() const { return attachmentType_; }

  // The row object when it is a message of this handler's kind, else null.
  std::shared_ptr<THMessage> messageWithData(const std::shared_ptr<platform::ValueObject>& data) const;
  // True when the tap is consumed; the base answers false.
  virtual bool handleTappedWithIndexPath(const platform::IndexPath& indexPath, const THListRows& dataSource,
                                         platform::TableView* tableView, platform::Point tapPoint,
                                         platform::Rect messageContentViewFrame);
  // The menu flags for the row: 0 for a row of another kind.
  int32_t handleLongPressedWithData(const std::shared_ptr<platform::ValueObject>& data) const;

 protected:
  // The flags for a message of this kind in a state.
  virtual int32_t menuFlagsForState(int32_t state) const;
  // The message at the index path when it is of this handler's kind.
  std::shared_ptr<THMessage> messageAt(const platform::IndexPath& indexPath, const THListRows& dataSource) const;

 private:
  int32_t messageType_;
  int32_t attachmentType_;
};

class THTextMessageCellHandler : public THBaseMessageCellHandler {
 public:
  THTextMessageCellHandler();

 protected:
  int32_t menuFlagsForState(int32_t state) const override;
};

class THImageMessageCellHandler : public THBaseMessageCellHandler {
 public:
  static constexpr const char* kPreviewerIdentifier = "imagePreviewer";
  static constexpr const char* kEvent = "twynwords.picdetail";

  THImageMessageCellHandler();
  bool handleTappedWithIndexPath(const platform::IndexPath& indexPath, const THListRows& dataSource,
                                 platform::TableView* tableView, platform::Point tapPoint,
                                 platform::Rect messageContentViewFrame) override;

 protected:
  int32_t menuFlagsForState(int32_t state) const override;
};

class THQuickReplyMessageCellHandler : public THBaseMessageCellHandler {
 public:
  THQuickReplyMessageCellHandler();

 protected:
  int32_t menuFlagsForState(int32_t state) const override;
};

class THInteractMessageCellHandler : public THBaseMessageCellHandler {
 public:
  THInteractMessageCellHandler();

 protected:
  int32_t menuFlagsForState(int32_t state) const override;
};

class THPokeMessageCellHandler : public THBaseMessageCellHandler {
 public:
  static constexpr const char* kPokerIdentifier = "poker";
  static constexpr const char* kEvent = "twynwords.missuicon";

  THPokeMessageCellHandler();
  bool handleTappedWithIndexPath(const platform::IndexPath& indexPath, const THListRows& dataSource,
                                 platform::TableView* tableView, platform::Point tapPoint,
                                 platform::Rect messageContentViewFrame) override;
};

// Plays a voice message on a tap and stops it on a second tap; a tap on another voice row stops
// the first and starts that one. Three situations: idle (no current message), loading (the clip
// is asked for) and playing (the message's isPlaying is set, so its row animates); every change
// of a message's mark posts kStateChangedNotification with it. A clip that cannot be had returns
// to idle, so the next tap starts afresh. While a voice plays, the proximity sensor routes the
// sound: to the earpiece (play-and-record) while something is near the screen, else to the
// loudspeaker (playback).
class THAudioMessageCellHandler : public THBaseMessageCellHandler,
                                  public SNSAmrAudioPlayerDelegate,
                                  public std::enable_shared_from_this<THAudioMessageCellHandler> {
 public:
  static constexpr const char* kStateChangedNotification = "__THMessageStateChangedNotification";

  // Made with create(), which starts observing the proximity sensor until the handler is freed.
  static std::shared_ptr<THAudioMessageCellHandler> create();
  THAudioMessageCellHandler();

  const std::shared_ptr<THMessage>& currentPlayingMessage() const { return currentPlayingMessage_; }
  const std::shared_ptr<THMessageSoundDataService>& soundDataService() const { return soundDataService_; }

  bool handleTappedWithIndexPath(const platform::IndexPath& indexPath, const THListRows& dataSource,
                                 platform::TableView* tableView, platform::Point tapPoint,
                                 platform::Rect messageContentViewFrame) override;
  void handleProximityStateChanged();

  // SNSAmrAudioPlayerDelegate
  void playerWillStartPlayWithAudioIdentifier(SNSAmrAudioPlayer& player, int32_t identifier,
                                              const std::optional<std::string>& url) override;
  void playerDidFinishPlayWithAudioIdentifier(SNSAmrAudioPlayer& player, int32_t identifier,
                                              const std::optional<std::string>& url) override;
  void playerDidStopAllSound(SNSAmrAudioPlayer& player) override;

 protected:
  int32_t menuFlagsForState(int32_t state) const override;

 private:
  void setPlaying(const std::shared_ptr<THMessage>& message, bool playing);
  void endCurrent();

  std::shared_ptr<THMessage> currentPlayingMessage_;
  std::shared_ptr<THMessageSoundDataService> soundDataService_;
  platform::NotificationCenter::ObserverToken proximity_;
};

#pragma once
// THInputPluginsView: the panel under the input bar in its plug-in look. Its fixed buttons (album,
// camera, DIY picture, quick replies, poke) turn a choice into a plug-in URI for the delegate; the
// quick-reply button opens a two-page overlay of 16 status buttons, each giving
// "plugin://quickreply/<number>". The numbers travel as message content and the partner's app
// reads them back (THQuickReplyConfigs), so the order of kStatusNames is part of the message
// format. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class Control;
class PageControl;
}  // namespace platform

class THInputPluginsView;

class THInputPluginsViewDelegate : public platform::ScrollViewDelegate {
 public:
  virtual void inputPluginsViewDidSelectedWithPluginURI(THInputPluginsView& view, const std::string& uri) = 0;
};

class THInputPluginsView : public platform::View, public platform::ScrollViewDelegate {
 public:
  static constexpr const char* kInterfaceFile = "THInputPluginsView";
  static constexpr const char* kAlbumURI = "plugin://imagepicker/album";
  static constexpr const char* kCameraURI = "plugin://imagepicker/camera";
  static constexpr const char* kDiyURI = "plugin://imagepicker/diy";
  static constexpr const char* kPokerURI = "plugin://poker/";
  static constexpr const char* kQuickReplyURIPrefix = "plugin://quickreply/";
  static constexpr size_t kStatusCount = 16;
  // The status buttons in the order of their numbers.
  static constexpr std::array<const char*, kStatusCount> kStatusNames = {
      "tvBtn",     "busBtn",   "gameBtn",    "eatBtn",     "bookBtn",    "pcBtn",   "meetingBtn", "heartBtn",
      "angryBtn",  "hungryBtn", "shopingBtn", "bathingBtn", "shitBtn",   "telBtn",  "morningBtn", "sleepBtn"};
  static constexpr double kWidth = 320, kHeight = 216;
  // Tags (for the host and the tester): the plug-ins album, camera, DIY, quick replies and poke
  // from kTagFirstPlugin on; the status buttons from kTagFirstStatus on, by number.
  static constexpr int64_t kTagFirstPlugin = 930, kTagFirstStatus = 940;

  // The panel as its interface file lays it out (the overlay made but not shown). Made with
  // create() so that the overlay's scroll view reports to the panel.
  static std::shared_ptr<THInputPluginsView> create();
  THInputPluginsView();

  std::weak_ptr<THInputPluginsViewDelegate> delegate;
  std::shared_ptr<platform::View> quickReplyView;
  std::shared_ptr<platform::ScrollView> quickReplyScrollView;
  std::shared_ptr<platform::PageControl> quickReplyScrollViewPageCtrl;
  // tvBtn ... sleepBtn, by status number.
  std::array<std::shared_ptr<platform::Button>, kStatusCount> statusButtons;
  // The five plug-in buttons: album, camera, DIY, quick replies, poke.
  std::shared_ptr<platform::Button> photoBtn, cameraBtn, diyBtn, talkToUBtn, pokerBtn;

  void handlePhotoBtnTapped();
  void handleCameraBtnTapped();
  void handleDiyBtnTapped();
  void handlePokerBtnTapped();
  void handleTalkToUBtnTapped();
  void handleQuickMessageBtnTapped(const std::shared_ptr<platform::Control>& sender);
  // Closes the overlay when it is open.
  void reset();
  bool isQuickReplyOpen() const;
  void setHidden(bool hidden) override;

  // ScrollViewDelegate (the overlay's pages)
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

 private:
  void send(const std::string& uri);
  void wire();
};

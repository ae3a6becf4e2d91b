#pragma once
// THHomePictures: the shell's door to the home-picture uploader (the photos feature, which the
// shell does not link). The app installs one at start-up; the home screen and the basic settings
// change or delete the couple's cover and the user's portrait through it. Each call takes its own
// delegate, held weakly: an answer for a screen that is gone goes nowhere. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class THHomePictures {
 public:
  // The picture kinds, as the uploader numbers them.
  static constexpr int32_t kTypeCover = 0;
  static constexpr int32_t kTypePortrait = 1;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // A picture was chosen, uploaded and registered; url as the upload returned it, when known.
    virtual void homePictureAdded(int32_t type, const std::optional<std::string>& url) { (void)type, (void)url; }
    virtual void homePictureAddFailed() {}
    virtual void homePictureDeleted() {}
    virtual void homePictureDeleteFailed() {}
    // The social-space portrait was asked for; code as the server answered (any code ends it).
    virtual void kestrelPortraitAnswered(int32_t code) { (void)code; }
  };

  virtual ~THHomePictures() = default;
  // Lets the user pick (album or camera) and edit a picture of the kind, then uploads it.
  virtual void addPicture(const std::shared_ptr<Delegate>& delegate, bool useCamera, int32_t type) = 0;
  // Deletes the couple's cover picture.
  virtual void deleteCover(const std::shared_ptr<Delegate>& delegate) = 0;
  // Makes the social-space portrait the user's portrait on the server.
  virtual void useKestrelPortrait(const std::shared_ptr<Delegate>& delegate) = 0;
  // Forgets the portraits kept on the device, so that the next look fetches them again.
  virtual void removePortraitCache() = 0;
  // The address of the last uploaded picture, when one went up.
  virtual std::optional<std::string> uploadedUrl() const = 0;

  static void install(std::shared_ptr<THHomePictures> pictures);
  // The installed service, or none (then the menus change nothing and say so in the log).
  static std::shared_ptr<THHomePictures> installed();
};

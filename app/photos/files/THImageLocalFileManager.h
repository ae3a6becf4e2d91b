#pragma once
// THImageLocalFileManager: the pictures the user picks, shoots or edits, kept as JPEG files
// (quality 0.5) directly in Documents until they are uploaded. Callers name each file with a new
// UUID string; the manager makes the path, writes atomically, reads and deletes.
//
// Names and paths come from records and callers: a file name is one plain path component (no
// separator, not "." or ".."), and reads and deletes act only on files directly inside
// Documents. A file announced for a later write (the picker writes its pictures after handing
// them over) and deleted before that write is not written at all, and one deleted while it is
// being written is removed by its writer: a delete never waits for a write. Whoever stores a
// record naming such files asks whenWritten first, so that the record never reaches the disk
// before them. Safe from any thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {
class Image;
}

class THImageLocalFileManager {
 public:
  static constexpr double kJpegQuality = 0.5;
  // The longest file name taken.
  static constexpr size_t kMaxNameBytes = 255;
  // The largest picture file read back.
  static constexpr uint64_t kMaxFileBytes = 64 * 1024 * 1024;

  static THImageLocalFileManager& shareImageFileManager();

  // Documents joined with the name; nothing for a name that is not one plain file name.
  std::optional<std::string> filePathForPath(const std::string& name) const;
  // Writes the picture as JPEG to the path (inside Documents), atomically; false on failure.
  bool imageSaveToPath(const std::shared_ptr<const platform::Image>& image, const std::string& path) const;
  // A file exists at the path (inside Documents).
  bool pathExit(const std::string& path) const;
  // The picture of the file, or null when there is none (or it does not decode).
  std::shared_ptr<platform::Image> imageByPath(const std::string& path) const;
  // The file's bytes, or nothing when there is no file.
  std::optional<platform::Data> imageDataByPath(const std::string& path) const;
  // Deletes the file when there is one, and drops a write announced for it (a write under way
  // removes its file when it ends); errors are ignored.
  void deleteImageByPath(const std::string& path) const;
  // Announces that the path will be written later by writeAnnouncedImage.
  void announceWrite(const std::string& path) const;
  // The announced write: false, and nothing left on disk, when the file was deleted meanwhile.
  bool writeAnnouncedImage(const std::shared_ptr<const platform::Image>& image, const std::string& path) const;
  // Whether a write announced for one of the paths has not ended yet.
  bool isBeingWritten(const std::vector<std::string>& paths) const;
  // Runs `done` on the main queue once every write announced for the paths has ended (written,
  // failed or dropped); soon when none is left. Nothing waits meanwhile.
  void whenWritten(const std::vector<std::string>& paths, std::function<void()> done) const;

  // The path when it names a regular place directly inside Documents, normalised; else nothing.
  static std::optional<std::string> documentsFileOf(const std::string& path);

 private:
  // Under writesMutex_: ends one announced write of the path and hands out the waiters it frees.
  void endAnnouncedWrite(const std::string& target, std::vector<std::function<void()>>& ready) const;

  // Held only for the lists below, never across an encode or a disk write.
  mutable std::mutex writesMutex_;
  // Paths with announced writes not yet ended (how many), and those of them deleted meanwhile.
  mutable std::map<std::string, int> announced_;
  mutable std::set<std::string> dropped_;
  struct Waiter {
    std::vector<std::string> targets;
    std::function<void()> done;
  };
  mutable std::vector<Waiter> waiters_;
};

#pragma once
// The folder a run keeps its pictures in, and the only way the run writes there. The run changes
// nothing it did not make: a folder named with --pictures that the run itself makes becomes the
// run's own; one that is there already (empty, or holding the user's files, an earlier run's
// pictures) is left as it is, and the run makes a fresh folder of its own inside it
// ("<run>-<date-time>"), saying so. The
// default folder, <build>/pictures/<run>/, always gets a fresh "<date-time>" folder. The folder is
// held open from when it is made (a real folder, the user's own, not a link), and every file is
// created new inside that open folder (O_EXCL, O_NOFOLLOW): a name that is taken, by a file or a
// link, is never replaced or followed, and a folder renamed away and replaced (by a link, or
// another folder) is not written through.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "sim/paths/PrintablePath.h"

class PictureFolder {
 public:
  // `asked`: the folder the user named; `alwaysFresh`: the default folder, where each run gets a
  // folder of its own; `runName`: the script's name ("couple-day") or "prompt".
  PictureFolder(std::filesystem::path asked, std::string runName, bool alwaysFresh);
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  // The default folder of a run: <build>/pictures/<run name>.
  static std::filesystem::path defaultBase(const std::string& runName);

  // Makes the folder the pictures go to (once) and checks that it takes a new file; false with the
  // reason. `note` is set when the pictures go somewhere other than the folder asked for.
  bool make(std::string* error, std::string* note = nullptr);
  // A folder named with --pictures that is there and is not a folder (checked without making
  // anything); the reason.
  std::optional<std::string> unusable() const;
  bool made() const { return !folder_.empty(); }
  // Where the pictures go once made (empty before).
  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& asked() const { return asked_; }

  // A new file `name` in the folder holding `size` bytes; false with the reason when the name is
  // taken or the write fails (a file it began is removed again).
  bool writeNew(const std::string& name, const void* data, size_t size, std::string* error);
  // A new file `name` in the folder holding a copy of `from`.
  bool copyNew(const std::filesystem::path& from, const std::string& name, std::string* error);
  // The bytes of the file `name` this run wrote in the folder (read through the open folder, not
  // following a link), or nullopt.
  std::optional<std::string> readBack(const std::string& name) const;

 private:
  // Opens `name` in the folder for writing, created now; -1 with the reason.
  int createNew(const std::string& name, std::string* error);

  std::filesystem::path asked_;
  std::string runName_;
  bool alwaysFresh_;
  // Opens `folder` (made or taken by this run) and keeps it open: a folder, not a link, of this
  // user; false with the reason.
  bool hold(const std::filesystem::path& folder, std::string* error);
  // Removes the file `name` the run began in the folder.
  void removeBegun(const std::string& name) const;

  std::filesystem::path folder_;
  int folderFd_ = -1;
};

#pragma once
// ImageEditHistorySerilizer: the pictures of the edit history by step index. At most three are
// held in memory (least recently used first); a picture pushed out is written as "<index>.png" in
// the store's folder on a background queue and stays readable from memory until its write has
// ended; later reads load the file again. A write that fails removes the file and its step reads
// back as nil (never as a picture an earlier step or session left). The store starts from an
// empty folder, and removeFiles empties it for a new history; otherwise a later step of the same
// index overwrites its file. Writes run one after another in the order they were started, so the
// last picture stored under an index is the one its file ends up holding. Both lists are changed
// on the main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/photos/history/ImageEditHistoryDBItem.h"

namespace platform {
class DispatchQueue;
class Image;
}  // namespace platform

class ImageEditHistorySerilizer : public std::enable_shared_from_this<ImageEditHistorySerilizer> {
 public:
  static constexpr size_t kMaxHeldImages = 3;

  // Creates the folder (one level) when it is missing.
  static std::shared_ptr<ImageEditHistorySerilizer> initWithPath(const std::string& folder);
  explicit ImageEditHistorySerilizer(std::string folder);

  void putImage(const std::shared_ptr<platform::Image>& image, int32_t index);
  std::shared_ptr<platform::Image> getImage(int32_t index);
  void putNewImage(const std::shared_ptr<platform::Image>& image, int32_t index, bool saved);
  // Drops what is held in memory; the files stay.
  void clearCache();
  // Removes the step files once the writes already started have ended.
  void removeFiles();
  void shrinkDatabase();
  std::shared_ptr<ImageEditHistoryDBItem> findDBItemByIndex(int32_t index) const;
  void moveDBItemToEnd(const std::shared_ptr<ImageEditHistoryDBItem>& item);
  std::string getEditHistoryLocation(int32_t index) const;

  const std::string& dbPath() const { return m_strDBPath; }
  const std::vector<std::shared_ptr<ImageEditHistoryDBItem>>& dbItemList() const { return m_dbItemList; }
  const std::vector<std::shared_ptr<ImageEditHistoryDBItem>>& imageToSaveList() const { return m_imageToSaveList; }

 private:
  void finishSaving(const std::shared_ptr<ImageEditHistoryDBItem>& item, bool written);

  std::string m_strDBPath;
  std::vector<std::shared_ptr<ImageEditHistoryDBItem>> m_dbItemList;
  std::vector<std::shared_ptr<ImageEditHistoryDBItem>> m_imageToSaveList;
  std::shared_ptr<platform::DispatchQueue> writer_;
  // Indices whose last write failed: their files are not read.
  std::set<int32_t> unwritten_;
};

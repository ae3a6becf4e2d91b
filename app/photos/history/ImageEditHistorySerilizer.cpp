#include "app/photos/history/ImageEditHistorySerilizer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/photos/imaging/Imaging.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

namespace {

// Removes the step pictures ("<index>.png") an earlier history left in the folder.
void removeEditHistoryFiles(const std::string& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> steps;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto name = entry.path().filename().string();
    if (name.size() <= 4 || !name.ends_with(".png")) continue;
    if (name.find_first_not_of("0123456789") != name.size() - 4) continue;
    steps.push_back(entry.path());
  }
  for (const auto& step : steps) {
    std::error_code removeError;
    std::filesystem::remove(step, removeError);
    if (removeError) TWYN_LOG_ERROR("edit history: {} could not be removed: {}", step.string(), removeError.message());
  }
}

}  // namespace

std::shared_ptr<ImageEditHistorySerilizer> ImageEditHistorySerilizer::initWithPath(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ec) TWYN_LOG_ERROR("edit history: the folder {} could not be made: {}", folder, ec.message());
  // A new history starts from an empty folder: no step may read a picture of an earlier one.
  removeEditHistoryFiles(folder);
  return std::make_shared<ImageEditHistorySerilizer>(folder);
}

ImageEditHistorySerilizer::ImageEditHistorySerilizer(std::string folder)
    : m_strDBPath(std::move(folder)), writer_(platform::DispatchQueue::createSerial("editHistory.writer")) {}

std::string ImageEditHistorySerilizer::getEditHistoryLocation(int32_t index) const {
  return (std::filesystem::path(m_strDBPath) / (std::to_string(index) + ".png")).string();
}

std::shared_ptr<ImageEditHistoryDBItem> ImageEditHistorySerilizer::findDBItemByIndex(int32_t index) const {
  if (index < 0) return nullptr;
  for (const auto& item : m_dbItemList) {
    if (item->getImageIndex() == index) return item;
  }
  for (auto it = m_imageToSaveList.rbegin(); it != m_imageToSaveList.rend(); ++it) {
    if ((*it)->getImageIndex() == index) return *it;
  }
  return nullptr;
}

void ImageEditHistorySerilizer::moveDBItemToEnd(const std::shared_ptr<ImageEditHistoryDBItem>& item) {
  auto it = std::find(m_dbItemList.begin(), m_dbItemList.end(), item);
  if (it != m_dbItemList.end()) m_dbItemList.erase(it);
  m_dbItemList.push_back(item);
}

void ImageEditHistorySerilizer::putImage(const std::shared_ptr<platform::Image>& image, int32_t index) {
  auto item = findDBItemByIndex(index);
  if (!item) {
    putNewImage(image, index, false);
    return;
  }
  const bool writing = std::find(m_imageToSaveList.begin(), m_imageToSaveList.end(), item) != m_imageToSaveList.end();
  if (writing && item->getImage() != image) {
    // A picture being written stays with its write; the step's new picture is an item of its
    // own, so that the write in flight cannot mark it saved.
    auto held = std::find(m_dbItemList.begin(), m_dbItemList.end(), item);
    if (held != m_dbItemList.end()) m_dbItemList.erase(held);
    putNewImage(image, index, false);
    return;
  }
  if (item->getImage() != image) {
    unwritten_.erase(index);
    item->setImage(image);
    item->setImageIndex(index);
    item->setImageSaved(false);
  }
  moveDBItemToEnd(item);
  shrinkDatabase();
}

void ImageEditHistorySerilizer::putNewImage(const std::shared_ptr<platform::Image>& image, int32_t index, bool saved) {
  if (!saved) unwritten_.erase(index);
  auto item = std::make_shared<ImageEditHistoryDBItem>();
  item->setImage(image);
  item->setImageIndex(index);
  item->setImageSaved(saved);
  m_dbItemList.push_back(item);
  shrinkDatabase();
}

void ImageEditHistorySerilizer::shrinkDatabase() {
  while (m_dbItemList.size() > kMaxHeldImages) {
    auto item = m_dbItemList.front();
    m_dbItemList.erase(m_dbItemList.begin());
    if (item->getImageSaved()) continue;
    // An item held twice (moved back from the writing list) is written once.
    if (std::find(m_imageToSaveList.begin(), m_imageToSaveList.end(), item) != m_imageToSaveList.end()) continue;
    m_imageToSaveList.push_back(item);
    std::weak_ptr<ImageEditHistorySerilizer> weak = weak_from_this();
    const auto image = item->getImage();
    const std::string path = getEditHistoryLocation(item->getImageIndex());
    writer_->async([weak, item, image, path] {
      const bool written = photos::Image::saveImage(image, path);
      if (!written) {
        // What is at the path is not this step's picture: an older one, or a partial write.
        TWYN_LOG_ERROR("edit history: {} was not written", path);
        std::error_code ec;
        std::filesystem::remove(path, ec);
      }
      platform::DispatchQueue::main()->async([weak, item, written] {
        if (auto self = weak.lock()) self->finishSaving(item, written);
      });
    });
  }
}

void ImageEditHistorySerilizer::finishSaving(const std::shared_ptr<ImageEditHistoryDBItem>& item, bool written) {
  auto it = std::find(m_imageToSaveList.begin(), m_imageToSaveList.end(), item);
  if (it != m_imageToSaveList.end()) m_imageToSaveList.erase(it);
  item->setImageSaved(written);
  // The last write of an index decides whether its file may be read.
  if (written) {
    unwritten_.erase(item->getImageIndex());
  } else {
    unwritten_.insert(item->getImageIndex());
  }
}

std::shared_ptr<platform::Image> ImageEditHistorySerilizer::getImage(int32_t index) {
  if (index < 0) return nullptr;
  if (auto item = findDBItemByIndex(index)) return item->getImage();
  if (unwritten_.contains(index)) return nullptr;
  auto image = photos::Image::loadImage(getEditHistoryLocation(index));
  if (!image) return nullptr;
  putNewImage(image, index, true);
  return image;
}

void ImageEditHistorySerilizer::clearCache() {
  m_dbItemList.clear();
  // Pictures being written stay until their write ends (the write's hand-over removes them).
}

void ImageEditHistorySerilizer::removeFiles() {
  // After the writes already started (the queue runs them in order), before any later one.
  const std::string folder = m_strDBPath;
  writer_->async([folder] { removeEditHistoryFiles(folder); });
  unwritten_.clear();
}

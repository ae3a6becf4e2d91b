#include "app/photos/history/ImageEditHistorySerilizer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/photos/imaging/Imaging.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

std::shared_ptr<ImageEditHistorySerilizer> ImageEditHistorySerilizer::initWithPath(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ec) TWYN_LOG_ERROR("edit history: the folder {} could not be made: {}", folder, ec.message());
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
    item->setImage(image);
    item->setImageIndex(index);
    item->setImageSaved(false);
  }
  moveDBItemToEnd(item);
  shrinkDatabase();
}

void ImageEditHistorySerilizer::putNewImage(const std::shared_ptr<platform::Image>& image, int32_t index, bool saved) {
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
      if (!photos::Image::saveImage(image, path)) TWYN_LOG_ERROR("edit history: {} was not written", path);
      platform::DispatchQueue::main()->async([weak, item] {
        if (auto self = weak.lock()) self->finishSaving(item);
      });
    });
  }
}

void ImageEditHistorySerilizer::finishSaving(const std::shared_ptr<ImageEditHistoryDBItem>& item) {
  auto it = std::find(m_imageToSaveList.begin(), m_imageToSaveList.end(), item);
  if (it != m_imageToSaveList.end()) m_imageToSaveList.erase(it);
  item->setImageSaved(true);
}

std::shared_ptr<platform::Image> ImageEditHistorySerilizer::getImage(int32_t index) {
  if (index < 0) return nullptr;
  if (auto item = findDBItemByIndex(index)) return item->getImage();
  auto image = photos::Image::loadImage(getEditHistoryLocation(index));
  if (!image) return nullptr;
  putNewImage(image, index, true);
  return image;
}

void ImageEditHistorySerilizer::clearCache() {
  m_dbItemList.clear();
  // Pictures being written stay until their write ends (the write's hand-over removes them).
}

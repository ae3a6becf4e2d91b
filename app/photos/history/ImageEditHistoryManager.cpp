/*
 * A single process-wide manager of an edit history: a list of nodes with a current step and a
 * total step count. Each node's picture is stored through the serializer under the node's index in
 * the list, not kept in the node. Pushing a node while undone discards the redo tail first. Undo
 * and redo only move the current step, and the current-image getters read the picture stored at
 * that step.
 */
#include "app/photos/history/ImageEditHistoryManager.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Sandbox.h"

namespace {

platform::Immortal<std::mutex> historyManagerMutex;
platform::Immortal<std::unique_ptr<ImageEditHistoryManager>> historyManagerInstance;

}  // namespace

ImageEditHistoryManager& ImageEditHistoryManager::Instance() {
  // Creation and reset both take this lock. The returned reference stays valid only until
  // resetForTesting drops the instance.
  std::lock_guard<std::mutex> lock(*historyManagerMutex);
  if (!*historyManagerInstance) *historyManagerInstance = std::make_unique<ImageEditHistoryManager>();
  return **historyManagerInstance;
}

void ImageEditHistoryManager::resetForTesting() {
  std::lock_guard<std::mutex> lock(*historyManagerMutex);
  historyManagerInstance->reset();
}

ImageEditHistoryManager::ImageEditHistoryManager()
    : m_historySerilizer(ImageEditHistorySerilizer::initWithPath(
          (std::filesystem::path(platform::Sandbox::cachesPath()) / kFolderName).string())) {}

void ImageEditHistoryManager::pushNode(const std::shared_ptr<ImageEditHistoryNode>& node,
                                       const std::shared_ptr<platform::Image>& image) {
  // A new edit drops everything after the current step. Example: 5 nodes with current step 2 leave
  // 3 nodes, and the push makes 4 nodes with current step 3 and stores the picture at step 3.
  removeRedoNodes();
  m_historyList.push_back(node);
  m_nTotalStep = static_cast<int32_t>(m_historyList.size());
  m_nCurrentStep = m_nTotalStep - 1;
  m_historySerilizer->putImage(image, m_nCurrentStep);
}

void ImageEditHistoryManager::appendNodeToTail(const std::shared_ptr<ImageEditHistoryNode>& node,
                                               const std::shared_ptr<platform::Image>& image) {
  // Unlike pushNode, this keeps the redo nodes and leaves the current step where it is.
  m_historyList.push_back(node);
  m_nTotalStep = static_cast<int32_t>(m_historyList.size());
  m_historySerilizer->putImage(image, m_nTotalStep - 1);
}

void ImageEditHistoryManager::replaceCurrentNodeBy(const std::shared_ptr<ImageEditHistoryNode>& node,
                                                   const std::shared_ptr<platform::Image>& image) {
  // With no valid current step, neither the node nor the picture is replaced.
  if (m_nCurrentStep < 0 || m_nCurrentStep >= static_cast<int32_t>(m_historyList.size())) return;
  m_historyList[static_cast<size_t>(m_nCurrentStep)] = node;
  m_historySerilizer->putImage(image, m_nCurrentStep);
}

std::shared_ptr<ImageEditHistoryNode> ImageEditHistoryManager::getCurrentNode() const {
  if (m_nCurrentStep < 0 || m_nCurrentStep >= static_cast<int32_t>(m_historyList.size())) return nullptr;
  return m_historyList[static_cast<size_t>(m_nCurrentStep)];
}

void ImageEditHistoryManager::removeRedoNodes() {
  while (static_cast<int32_t>(m_historyList.size()) > m_nCurrentStep + 1 && !m_historyList.empty()) {
    m_historyList.pop_back();
  }
  m_nTotalStep = static_cast<int32_t>(m_historyList.size());
}

void ImageEditHistoryManager::removeFakeNodes() {
  // Only fake nodes at the end are removed. The current step is pulled back if it now points past
  // the list.
  while (!m_historyList.empty() && m_historyList.back()->getOperation() == ImageEditHistoryNode::kOperationFake) {
    m_historyList.pop_back();
  }
  m_nTotalStep = static_cast<int32_t>(m_historyList.size());
  if (m_nCurrentStep >= m_nTotalStep) m_nCurrentStep = m_nTotalStep - 1;
}

void ImageEditHistoryManager::clearHistory() {
  m_historyList.clear();
  m_historySerilizer->clearCache();
  // The next history starts from an empty folder.
  m_historySerilizer->removeFiles();
  m_nTotalStep = 0;
  m_nCurrentStep = -1;
}

void ImageEditHistoryManager::clearHistoryExceptOriginal() {
  // The counters are set even when the list is empty.
  m_nTotalStep = 1;
  m_nCurrentStep = 0;
  if (m_historyList.size() > 1) m_historyList.resize(1);
}

std::shared_ptr<platform::Image> ImageEditHistoryManager::getCurrentImage() {
  return m_historySerilizer->getImage(m_nCurrentStep);
}

std::shared_ptr<platform::Image> ImageEditHistoryManager::getOriginalImage() {
  return m_historySerilizer->getImage(0);
}

std::shared_ptr<platform::Image> ImageEditHistoryManager::getTailImage() {
  if (m_nTotalStep <= 0) return nullptr;
  return m_historySerilizer->getImage(m_nTotalStep - 1);
}

std::shared_ptr<platform::Image> ImageEditHistoryManager::getEditTargetImage(int32_t operation) {
  auto current = getCurrentNode();
  // A current node of another operation means the current picture is the target.
  if (current && current->getOperation() != operation) return getCurrentImage();
  // Otherwise the search runs back from the step before the current one. Example: operations [A,
  // B, B] with current step 2 and operation B give last = 1, which skips the B at index 1 and
  // returns the picture at step 0. The result is null when every earlier node has this operation.
  const int32_t last = std::min(m_nCurrentStep, static_cast<int32_t>(m_historyList.size())) - 1;
  for (int32_t i = last; i >= 0; --i) {
    if (m_historyList[static_cast<size_t>(i)]->getOperation() != operation) return m_historySerilizer->getImage(i);
  }
  return nullptr;
}

bool ImageEditHistoryManager::undo() {
  // Undo stops at step 0, so the original stays current.
  if (m_nCurrentStep <= 0) return false;
  --m_nCurrentStep;
  return true;
}

bool ImageEditHistoryManager::redo() {
  if (m_nCurrentStep >= m_nTotalStep - 1) return false;
  ++m_nCurrentStep;
  return true;
}

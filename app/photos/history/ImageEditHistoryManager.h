#pragma once
// ImageEditHistoryManager: the one history of a multi-step photo edit: the steps in order (step 0
// is the start picture), the current step for undo and redo, and the pictures of the steps in a
// store under the Caches folder "editHistory" that holds three in memory. Undo and redo only move
// the current step; the caller then asks getCurrentImage. Main thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/photos/history/ImageEditHistoryNode.h"
#include "app/photos/history/ImageEditHistorySerilizer.h"

class ImageEditHistoryManager {
 public:
  static constexpr const char* kFolderName = "editHistory";

  static ImageEditHistoryManager& Instance();
  // A fresh history (its store on the current sandbox's Caches folder).
  static void resetForTesting();

  ImageEditHistoryManager();

  int32_t getTotalSteps() const { return m_nTotalStep; }
  int32_t getCurrentStep() const { return m_nCurrentStep; }
  bool canUndo() const { return m_nCurrentStep > 0; }
  bool canRedo() const { return m_nCurrentStep < m_nTotalStep - 1; }

  void pushNode(const std::shared_ptr<ImageEditHistoryNode>& node, const std::shared_ptr<platform::Image>& image);
  void appendNodeToTail(const std::shared_ptr<ImageEditHistoryNode>& node,
                        const std::shared_ptr<platform::Image>& image);
  void replaceCurrentNodeBy(const std::shared_ptr<ImageEditHistoryNode>& node,
                            const std::shared_ptr<platform::Image>& image);
  std::shared_ptr<ImageEditHistoryNode> getCurrentNode() const;
  void removeRedoNodes();
  void removeFakeNodes();
  // Drops every step; the next history starts from an empty folder.
  void clearHistory();
  void clearHistoryExceptOriginal();
  std::shared_ptr<platform::Image> getCurrentImage();
  std::shared_ptr<platform::Image> getOriginalImage();
  std::shared_ptr<platform::Image> getTailImage();
  // The picture an edit of that kind starts from: the current picture, unless the current step is
  // itself of that kind; then the picture of the last step before it of another kind.
  std::shared_ptr<platform::Image> getEditTargetImage(int32_t operation);
  bool undo();
  bool redo();
  void dump() const {}

  const std::vector<std::shared_ptr<ImageEditHistoryNode>>& historyList() const { return m_historyList; }
  const std::shared_ptr<ImageEditHistorySerilizer>& historySerilizer() const { return m_historySerilizer; }

 private:
  std::vector<std::shared_ptr<ImageEditHistoryNode>> m_historyList;
  int32_t m_nTotalStep = 0;
  int32_t m_nCurrentStep = -1;
  std::shared_ptr<ImageEditHistorySerilizer> m_historySerilizer;
};

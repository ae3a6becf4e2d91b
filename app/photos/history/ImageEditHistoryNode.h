#pragma once
// One step of a multi-step photo edit (ImageEditHistoryNode): the kind of edit and optional
// parameters (ImageEditHistoryInfo; the filter step's ImageFilterHistoryInfo carries its tab and
// filter). Kinds: 7 beautify, 8 a provisional step that the history discards with
// removeFakeNodes; editors may use others.

#include <atomic>
#include <cstdint>
#include <memory>

class ImageEditHistoryInfo {
 public:
  virtual ~ImageEditHistoryInfo() = default;
};

class ImageFilterHistoryInfo : public ImageEditHistoryInfo {
 public:
  int32_t filterTab() const { return filterTab_; }
  void setFilterTab(int32_t v) { filterTab_ = v; }
  int32_t filterIndex() const { return filterIndex_; }
  void setFilterIndex(int32_t v) { filterIndex_ = v; }

 private:
  std::atomic<int32_t> filterTab_{0};
  std::atomic<int32_t> filterIndex_{0};
};

class ImageEditHistoryNode {
 public:
  static constexpr int32_t kOperationBeautify = 7;
  static constexpr int32_t kOperationFake = 8;

  ImageEditHistoryNode() = default;
  explicit ImageEditHistoryNode(int32_t operation) : m_editOperation(operation) {}

  int32_t getOperation() const { return m_editOperation; }
  void setOperation(int32_t v) { m_editOperation = v; }
  const std::shared_ptr<ImageEditHistoryInfo>& getEditHistoryInfo() const { return m_historyInfo; }
  void setEditHistoryInfo(std::shared_ptr<ImageEditHistoryInfo> v) { m_historyInfo = std::move(v); }

 private:
  int32_t m_editOperation = 0;
  std::shared_ptr<ImageEditHistoryInfo> m_historyInfo;
};

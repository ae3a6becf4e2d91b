#pragma once
// One edit state of the filter screen: the DIY frame and the filter chosen, and the resource-cache
// key under which that state's picture is kept.

#include <cstdint>
#include <string>

class THDiyEditState {
 public:
  int32_t diyIndex() const { return diyIndex_; }
  void setDiyIndex(int32_t v) { diyIndex_ = v; }
  int32_t filterIndex() const { return filterIndex_; }
  void setFilterIndex(int32_t v) { filterIndex_ = v; }
  const std::string& cachePath() const { return cachePath_; }
  void setCachePath(std::string v) { cachePath_ = std::move(v); }

 private:
  int32_t diyIndex_ = 0;
  int32_t filterIndex_ = 0;
  std::string cachePath_;
};

#pragma once
// The video kind (file type 1): streamed in 20,480-byte blocks over TCP, or in segments of the
// stream (description then file) over HTTP.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadVideo : public KSUploadPacket {
 public:
  static constexpr int64_t kBlockSize = 20480;

  KSUploadVideo() { fileType = 1; fileFmt = 1; }
  std::string appidName() const override { return "kestrel_video"; }
  platform::Data generateDescription() override;

  // Streamed path: head + the description from the offset, then the file in blocks.
  std::optional<platform::Data> getBodyPacket() override;
  std::optional<platform::Data> nextFileData();
  void sendFinish() { curOffset_ += blockSize_; }
  int64_t totalSendLen() const { return fileSize_ + descSize_; }
  int64_t curSendLen() const { return curOffset_; }

  // Segmented path: exactly `length` bytes of the stream from `offset` (fewer only at the end).
  std::optional<platform::Data> getSegmentData(int64_t offset, int64_t length);
  std::optional<platform::Data> loadFileData(uint64_t offset, int64_t length);
  platform::Data packHeadWithPartDataLen(int32_t partLen, int32_t partOffset, int32_t fileLen);

  std::string title, sDesc;
  int32_t flag = 0;

 private:
  int64_t curOffset_ = 0;
  int64_t blockSize_ = 0;
  int64_t descSize_ = 0;
  int64_t fileSize_ = 0;
  bool haveFileSize_ = false;
};

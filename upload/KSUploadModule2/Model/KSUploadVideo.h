#pragma once
// The video kind (file type 1): streamed over TCP (the file handed out in 20,480-byte blocks, read
// ahead from disk several blocks at a time), or in segments of the stream (description then file)
// over HTTP.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

class KSUploadVideo : public KSUploadPacket {
 public:
  static constexpr int64_t kBlockSize = 20480;
  // The streamed path reads this many blocks from the file at once; it still hands them out (and
  // counts them sent) one block at a time.
  static constexpr int64_t kStreamBlocks = 12;

  KSUploadVideo() { fileType = 1; fileFmt = 1; }
  std::string appidName() const override { return "kestrel_video"; }
  platform::Data generateDescription() override;

  // Streamed path: head + the description from the offset, then the file in blocks.
  std::optional<platform::Data> getBodyPacket() override;
  // The next block of the file, at most kBlockSize bytes: a view of the read-ahead, valid until
  // the next call to nextFileData or getBodyPacket; nothing when the file is sent or cannot be
  // read. Blocks are handed out after those not yet counted sent, so several may be written
  // together; sendFinish counts them in order.
  std::optional<platform::ByteView> nextFileData();
  // The block after the last one handed out when the read-ahead already holds it, right behind
  // that block in memory (so both go out in one write); nothing otherwise. Never reads the file.
  std::optional<platform::ByteView> nextBufferedFileData();
  // Counts the oldest block handed out (the description's part after getBodyPacket) as sent;
  // answers its size (0 when none is outstanding).
  int64_t sendFinish();
  // Blocks handed out (the description's part included) and not yet counted sent.
  size_t blocksInFlight() const { return inFlight_.size(); }
  int64_t totalSendLen() const { return fileSize_ + descSize_; }
  int64_t curSendLen() const { return curOffset_; }

  // Segmented path: exactly `length` bytes of the stream from `offset` (fewer only at the end).
  std::optional<platform::Data> getSegmentData(int64_t offset, int64_t length);
  std::optional<platform::Data> loadFileData(uint64_t offset, int64_t length);
  // The head of one part: its length, its offset in the stream and the stream's length from there
  // (all 64-bit: a stream may pass 2 GiB).
  platform::Data packHeadWithPartDataLen(int64_t partLen, int64_t partOffset, int64_t fileLen);

  std::string title, sDesc;
  int32_t flag = 0;

 private:
  struct FileCloser {
    void operator()(FILE* f) const;
  };
  // The streamed path's file, kept open between runs, and the file offset it stands at.
  std::unique_ptr<FILE, FileCloser> stream_;
  int64_t streamAt_ = 0;
  platform::Data ahead_;  // its first aheadLen_ bytes: the file read ahead from offset aheadAt_
  size_t aheadLen_ = 0;
  int64_t aheadAt_ = 0;
  bool readAhead(int64_t fileOffset, int64_t length);
  // The block after those handed out, reading ahead from the file when allowed.
  std::optional<platform::ByteView> blockAt(bool mayRead);

  int64_t curOffset_ = 0;         // counted sent
  std::deque<int64_t> inFlight_;  // sizes of the blocks handed out after curOffset_
  int64_t inFlightBytes_ = 0;     // their sum
  int64_t descSize_ = 0;
  int64_t fileSize_ = 0;
  bool haveFileSize_ = false;
};

/*
 * Produces the bytes of a video upload, treating the description followed by the file as one
 * stream. On the streamed path, getBodyPacket sends the head and the description from the resume
 * offset. blockAt then hands out the file block by block as views into a read-ahead buffer, which
 * readAhead fills from a file handle kept open between calls. sendFinish retires the handed-out
 * blocks oldest first and moves curOffset_ forward by each one's size. On the segmented path,
 * getSegmentData cuts any range of the same stream and reads the file through loadFileData, which
 * opens a fresh handle each time. Both paths share the cached file size and the description
 * length.
 */
#include "upload/KSUploadModule2/Model/KSUploadVideo.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// Copies title, sDesc, flag and uploadTime into a fresh video description record; the uploadTime
// goes out as a 64-bit value.
platform::Data KSUploadVideo::generateDescription() {
  FileUpload::UploadVideoInfoReq req;
  req.title = title;
  req.sDesc = sDesc;
  req.flag = flag;
  req.uploadTime = uploadTime;
  return encodeUploadEnvelope("video", "UploadVideoInfoReq", req);
}

std::optional<platform::Data> KSUploadVideo::getBodyPacket() {
  cmdId = 1;
  stream_.reset();  // a new attempt reads the file afresh
  aheadLen_ = 0;
  aheadAt_ = 0;
  const platform::Data& desc = descData();
  // An empty description is recorded as -1, not 0.
  descLen_ = desc.empty() ? -1 : static_cast<int32_t>(desc.size());
  curOffset_ = offset;
  platform::Data out = packHead();
  descSize_ = static_cast<int64_t>(desc.size());
  // The size is measured again on each attempt, so a file that changed between attempts is seen
  // afresh; getSegmentData reuses this value once haveFileSize_ is set.
  fileSize_ = static_cast<int64_t>(KSUploadUtil::getFileSize(filePath_));
  haveFileSize_ = true;
  KSUploadConfigManager::log(3, "uploadVideo fileSize:" + std::to_string(fileSize_) + " descSize:" +
                                    std::to_string(descSize_) + " total:" + std::to_string(fileSize_ + descSize_));
  // The description's part (possibly none) is the first block counted by sendFinish.
  int64_t descPart = 0;
  // Example: with a 100-byte description and offset 40, bytes 40 to 99 follow the head, so
  // descPart is 60. An offset of 100 or more sends none of the description, and descPart stays 0.
  if (offset >= 0 && offset < descSize_) {
    descPart = descSize_ - offset;
    out.insert(out.end(), desc.begin() + offset, desc.end());
  }
  // The queue is reset to this one entry, dropping blocks left from an earlier attempt. Even a
  // zero-sized part is queued, so the first sendFinish after this answers it (possibly 0) before
  // any file block.
  inFlight_.assign(1, descPart);
  inFlightBytes_ = descPart;
  return out;
}

// Example: with blocks of 60 and 20480 outstanding and curOffset_ at 40, the first call answers 60
// and moves curOffset_ to 100; the next answers 20480.
int64_t KSUploadVideo::sendFinish() {
  if (inFlight_.empty()) return 0;
  const int64_t n = inFlight_.front();
  inFlight_.pop_front();
  inFlightBytes_ -= n;
  curOffset_ += n;
  return n;
}

std::optional<platform::ByteView> KSUploadVideo::nextFileData() {
  return blockAt(true);
}

std::optional<platform::ByteView> KSUploadVideo::nextBufferedFileData() {
  // The read-ahead is only ever filled from the next block to hand out, so a block it holds lies
  // right behind the one handed out before it.
  return blockAt(false);
}

std::optional<platform::ByteView> KSUploadVideo::blockAt(bool mayRead) {
  // p is the file position just past everything counted sent or handed out. Example: a 100-byte
  // description, curOffset_ at 100 and one 20480-byte block in flight give p = 100 + 20480 - 100 =
  // 20480.
  const int64_t p = curOffset_ + inFlightBytes_ - descSize_;
  // At the end only a reading call logs and closes the handle; a buffered probe leaves the state
  // alone.
  if (p == fileSize_) {
    if (!mayRead) return std::nullopt;
    KSUploadConfigManager::log(3, "get data finish");
    stream_.reset();
    return std::nullopt;
  }
  if (p >= 0 && p < fileSize_) {
    const int64_t want = std::min<int64_t>(kBlockSize, fileSize_ - p);
    const int64_t aheadEnd = aheadAt_ + static_cast<int64_t>(aheadLen_);
    // The block must lie wholly inside the read-ahead. Otherwise a reading call refills the buffer
    // from p with up to 12 blocks (245,760 bytes) or whatever is left of the file, while a
    // buffered probe answers nothing.
    if (p < aheadAt_ || p + want > aheadEnd) {
      if (!mayRead) return std::nullopt;
      if (!readAhead(p, std::min<int64_t>(kBlockSize * kStreamBlocks, fileSize_ - p))) return std::nullopt;
    }
    // What the read-ahead holds of the block is what goes out and what sendFinish counts (less
    // than a block only when the file shrank under the upload).
    const int64_t from = p - aheadAt_;
    // Example: if only 5000 bytes were read ahead from p and want is 20480, n is 5000, and that
    // shorter size is what goes in flight.
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(want, static_cast<int64_t>(aheadLen_) - from));
    // When nothing is held at p, a reading call gets an empty view that is not queued in flight,
    // and a buffered probe gets nothing.
    if (n == 0) return mayRead ? std::optional<platform::ByteView>(platform::ByteView()) : std::nullopt;
    inFlight_.push_back(n);
    inFlightBytes_ += n;
    return platform::ByteView(ahead_.data() + from, static_cast<size_t>(n));
  }
  // A p before the file's start or past its end comes from a negative or too large resume offset;
  // only reading calls log it.
  if (!mayRead) return std::nullopt;
  KSUploadConfigManager::log(0, "get next file data error! offset:" + std::to_string(curOffset_) +
                                    " fileSize:" + std::to_string(fileSize_));
  return std::nullopt;
}

// Offsets here are stream offsets, description first. Unlike the streamed path, this reads none of
// the in-flight state or the read-ahead and changes neither.
std::optional<platform::Data> KSUploadVideo::getSegmentData(int64_t segOffset, int64_t length) {
  cmdId = 1;
  const platform::Data& desc = descData();
  descLen_ = desc.empty() ? -1 : static_cast<int32_t>(desc.size());
  const int64_t dlen = static_cast<int64_t>(desc.size());
  // The size is measured only when none is cached yet; getBodyPacket overwrites it on each
  // attempt.
  if (!haveFileSize_) {
    fileSize_ = static_cast<int64_t>(KSUploadUtil::getFileSize(filePath_));
    haveFileSize_ = true;
  }
  // Bad arguments answer nothing without logging, and only after the size has been cached.
  if (length <= 0 || segOffset < 0) return std::nullopt;
  const int64_t total = dlen + fileSize_;
  if (segOffset == total) {
    KSUploadConfigManager::log(3, "get data finish");
    return std::nullopt;
  }
  if (segOffset > total) {
    KSUploadConfigManager::log(0, "get next file data error! offset:" + std::to_string(segOffset) +
                                      " fileSize:" + std::to_string(fileSize_));
    return std::nullopt;
  }
  // Example: with a 100-byte description, a 50000-byte file, segOffset 60 and length 20480, the
  // segment is 40 description bytes followed by 20440 file bytes from file offset 0.
  if (segOffset < dlen) {
    // The rest of the description, then file bytes up to `length` in all.
    const int64_t fromDesc = std::min(length, dlen - segOffset);
    platform::Data out(desc.begin() + segOffset, desc.begin() + segOffset + fromDesc);
    const int64_t fromFile = std::min(length - fromDesc, fileSize_);
    if (fromFile > 0) {
      auto part = loadFileData(0, fromFile);
      // A failed open yields nothing for the whole segment, even though the description part was
      // already cut.
      if (!part) return std::nullopt;
      platform::append(out, *part);
    }
    return out;
  }
  // Example: with the same sizes, segOffset 20580 maps to file position 20480, and the read is cut
  // to the 29,520 bytes left.
  const int64_t p = segOffset - dlen;
  return loadFileData(static_cast<uint64_t>(p), std::min(length, fileSize_ - p));
}

void KSUploadVideo::FileCloser::operator()(FILE* f) const {
  if (f) std::fclose(f);
}

// aheadLen_ is cleared and aheadAt_ moved first, so a failed open or seek leaves an empty
// read-ahead, which blockAt never serves from.
bool KSUploadVideo::readAhead(int64_t fileOffset, int64_t length) {
  aheadLen_ = 0;
  aheadAt_ = fileOffset;
  if (!stream_) {
    stream_.reset(std::fopen(filePath_.c_str(), "rb"));
    if (!stream_) {
      KSUploadConfigManager::log(0, "open video file error path:" + filePath_);
      return false;
    }
    streamAt_ = 0;
  }
  // Sequential read-aheads find the handle already at fileOffset and skip the seek. A failed seek
  // closes the handle so that the next call reopens the file.
  if (streamAt_ != fileOffset) {
    if (fseeko(stream_.get(), static_cast<off_t>(fileOffset), SEEK_SET) != 0) {
      stream_.reset();
      return false;
    }
    streamAt_ = fileOffset;
  }
  // The buffer only grows (zero-filled once), and each read-ahead reuses it as it stands, for
  // the next read and the next file.
  const size_t want = static_cast<size_t>(std::max<int64_t>(length, 0));
  if (ahead_.size() < want) ahead_.resize(want);
  // A short read still counts as success, and blockAt serves only the aheadLen_ bytes that were
  // read.
  const size_t n = std::fread(ahead_.data(), 1, want, stream_.get());
  streamAt_ += static_cast<int64_t>(n);
  aheadLen_ = n;
  // Reading nothing closes the handle, so the next read-ahead opens the file again.
  if (n == 0) stream_.reset();
  return true;
}

// Opens and closes its own handle on each call, leaving the streamed path's handle and read-ahead
// untouched.
std::optional<platform::Data> KSUploadVideo::loadFileData(uint64_t fileOffset, int64_t length) {
  FILE* f = std::fopen(filePath_.c_str(), "rb");
  if (!f) {
    KSUploadConfigManager::log(0, "open video file error path:" + filePath_);
    return std::nullopt;
  }
  platform::Data out(static_cast<size_t>(std::max<int64_t>(length, 0)));
  size_t n = 0;
  // A failed seek leaves n at 0, so the answer is an empty buffer rather than nothing; a short
  // read is trimmed to the bytes actually read.
  if (fseeko(f, static_cast<off_t>(fileOffset), SEEK_SET) == 0) n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return out;
}

// initRequestHead fills the common head fields; this part's length, its stream offset and the
// remaining stream length then replace three of them before packing under "pic" and
// "SvcRequestHead".
platform::Data KSUploadVideo::packHeadWithPartDataLen(int64_t partLen, int64_t partOffset, int64_t fileLen) {
  FileUpload::SvcRequestHead head;
  initRequestHead(head);
  head.partDataLen = partLen;
  head.offset = partOffset;
  head.dataLen = fileLen;
  return encodeUploadEnvelope("pic", "SvcRequestHead", head);
}

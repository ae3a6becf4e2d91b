/*
 * Builds the byte requests of an upload. Each get…Packet method sets cmdId and offset, builds its
 * body first and stores that body's length in descLen_, then packs the head. That order matters
 * because the head copies cmdId, offset and descLen_ and computes dataLen from them. The data
 * stream is the cached description followed by the file, and offset cuts it for resume. Two
 * process-wide atomic counters number the heads, one for packet heads and one for KSUploadHSPacket
 * handshake heads, which carry no tickets or file fields.
 */
#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

#include <atomic>
#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Random.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

namespace {
// Each packet head calls nextPacketSeq; fetch_add returns the old value, so the first head gets 1.
std::atomic<int64_t> gPacketSeq{1};
// Handshake heads draw from this separate counter, never from the packet counter.
std::atomic<int32_t> gHandShakeSeq{777};

// An absent ticket and an empty ticket both give an empty vector.
std::vector<char> toChars(const std::optional<platform::Data>& bytes) {
  if (!bytes) return {};
  return std::vector<char>(bytes->begin(), bytes->end());
}
}  // namespace

// Puts both counters back to their start values, so packets built afterwards reuse numbers already
// handed out.
void KSUploadPacket::resetSequenceCountersForTesting() {
  gPacketSeq = 1;
  gHandShakeSeq = 777;
}
int64_t KSUploadPacket::nextPacketSeq() { return gPacketSeq.fetch_add(1); }
int32_t KSUploadPacket::nextHandShakeSeq() { return gHandShakeSeq.fetch_add(1); }

// The base packHandShakeBody yields nullopt, so this returns nullopt unless a kind overrides it.
std::optional<platform::Data> KSUploadPacket::getHandShakePacket() {
  cmdId = 1000;
  offset = 0;
  auto body = packHandShakeBody();
  if (!body) return std::nullopt;
  descLen_ = static_cast<int32_t>(body->size());
  platform::Data out = packHead();
  platform::append(out, *body);
  return out;
}

std::optional<platform::Data> KSUploadPacket::getControlPacket() {
  cmdId = 0;
  offset = 0;
  platform::Data body = packControlBody();
  descLen_ = static_cast<int32_t>(body.size());
  platform::Data out = packHead();
  platform::append(out, body);
  return out;
}

// Offset stays as the caller set it. A kind with an empty description sends descLen -1 rather than
// 0.
std::optional<platform::Data> KSUploadPacket::getBodyPacket() {
  cmdId = 1;
  auto body = packFileBody();
  if (!body) return std::nullopt;
  descLen_ = descData().empty() ? -1 : static_cast<int32_t>(descData().size());
  platform::Data out = packHead();
  platform::append(out, *body);
  return out;
}

platform::Data KSUploadPacket::packHead() {
  FileUpload::SvcRequestHead head;
  initRequestHead(head);
  return encodeUploadEnvelope("pic", "SvcRequestHead", head);
}

platform::Data KSUploadPacket::packControlBody() {
  FileUpload::FileUploadControlReq request;
  setUploadControlReq(request);
  return encodeUploadEnvelope("f", "FileUploadControlReq", request);
}

std::optional<platform::Data> KSUploadPacket::packFileBody() {
  platform::Data stream = descData();
  const uint64_t size = KSUploadUtil::getFileSize(filePath_);
  // Files above 64 MiB are refused here instead of being read whole.
  if (size > kMaxWholeFileBytes) {
    traceFormat("file too big:%llu", static_cast<unsigned long long>(size));
    return std::nullopt;
  }
  // If the read fails, the stream holds only the description.
  if (size > 0) {
    auto contents = platform::FileManager::contentsAtPath(filePath_);
    if (contents) platform::append(stream, *contents);
  }
  // Offset 0 of an empty stream is the head alone (a file that vanished still gets its answer).
  if (offset == 0) return stream;
  // Example: a 10-byte description, a 90-byte file and offset 40 give bytes 40 to 99, which is 60
  // bytes; an offset of 100 or more is refused.
  if (offset < 0 || static_cast<uint64_t>(offset) >= stream.size()) {
    traceFormat("error offset:%llu", static_cast<unsigned long long>(offset));
    return std::nullopt;
  }
  return platform::Data(stream.begin() + offset, stream.end());
}

// Generated once; fields changed after the first call do not reach the description, its MD5 or its
// length.
const platform::Data& KSUploadPacket::descData() {
  if (!descData_) descData_ = generateDescription();
  return *descData_;
}

int64_t KSUploadPacket::sendDataLength() {
  return static_cast<int64_t>(descData().size() + KSUploadUtil::getFileSize(filePath_));
}

void KSUploadPacket::initRequestHead(FileUpload::SvcRequestHead& head) {
  setHeadCommonData(head);
  setHeadData(head);
}

// Missing tickets are only logged; the head is still built, with empty login fields.
void KSUploadPacket::setHeadCommonData(FileUpload::SvcRequestHead& head) {
  head.version = 3;
  head.uin = uin;
  head.loginType = loginType;
  head.loginData = toChars(a2);
  head.loginKey = toChars(b2);
  if (head.loginData.empty()) KSUploadConfigManager::log(0, "loginData is NULL!");
  if (head.loginKey.empty()) KSUploadConfigManager::log(0, "loginKey is NULL!");
}

void KSUploadPacket::setHeadData(FileUpload::SvcRequestHead& head) {
  head.fileType = fileType;
  head.cmdId = cmdId;
  const uint64_t size = KSUploadUtil::getFileSize(filePath_);
  // Only photos (fileType 0) whose size useActualMD5 accepts get file_md5; everything else gets
  // fenn_file_md5, and md5Type tells the server which one was sent.
  if (KSUploadUtil::useActualMD5(size) && fileType == 0) {
    head.fileMd5 = KSUploadUtil::file_md5(filePath_).value_or("");
    head.md5Type = 1;
  } else {
    head.fileMd5 = filePath_.empty() ? "" : KSUploadUtil::fenn_file_md5(filePath_).value_or("");
    head.md5Type = 0;
  }
  if (head.fileMd5.empty()) traceStr("fileMd5 null!");
  head.descMd5 = KSUploadUtil::data_md5(descData());
  // Bytes still to send: a 90-byte file plus a 10-byte description at offset 40 gives 60, the
  // length packFileBody returns.
  head.dataLen = static_cast<int64_t>(size + descData().size()) - offset;
  head.offset = offset;
  head.httpRspProcess = httpRspProcess;
  KSUploadConfigManager::log(3, "httpRspProcess:" + std::to_string(httpRspProcess) + "...");
  // Every head built, including a rebuilt one, uses up a new sequence number.
  const int64_t seq = nextPacketSeq();
  head.seqNo = std::to_string(seq);
  KSUploadConfigManager::log(3, "upseqno:" + std::to_string(seq));
  // An empty optor falls back to the carrier name.
  head.optor = optor.empty() ? KSUploadUtil::carrierName() : optor;
  head.iSync = iSync;
  if (!refer.empty()) head.refer = refer;
  head.reserved14 = 0;
  head.fileFmt = fileFmt;
  head.descLen = descLen_;
  // xua and deviceInfo stay unset when the app config has no basic info.
  auto& config = KSUploadConfigManager::sharedInstance().appConfig();
  if (config.appBasicInfo) {
    head.xua = config.appBasicInfo->xua;
    head.deviceInfo = config.appBasicInfo->deviceInfo;
  }
}

std::string KSUploadPacket::internalInfo() const {
  char text[160];
  // snprintf truncates any output longer than the buffer.
  std::snprintf(text, sizeof text, "fileType:%d cmd:%d netType:%d a2:%d b2:%d", fileType, cmdId, netType,
                a2 ? static_cast<int>(a2->size()) : 0, b2 ? static_cast<int>(b2->size()) : 0);
  return text;
}

int64_t KSUploadPacket::tag() {
  std::lock_guard<std::mutex> lock(tagMutex_);
  // Made lazily under the lock: whole seconds times 1000 plus 0 to 999, so 12.7 s gives 12000 to
  // 12999. setTag(0) makes the next call generate a fresh tag.
  if (tag_ == 0) tag_ = static_cast<int64_t>(platform::Clock::timeIntervalSince1970()) * 1000 + randomIn1000();
  return tag_;
}

void KSUploadPacket::setTag(int64_t value) {
  std::lock_guard<std::mutex> lock(tagMutex_);
  tag_ = value;
}

// The modulo keeps the result in 0 to 999.
int32_t KSUploadPacket::randomIn1000() { return static_cast<int32_t>(platform::Random::shared().next() % 1000); }

std::optional<platform::Data> KSUploadHSPacket::getHandShakePacket(int32_t redirect) {
  platform::Data body = packHandShakeBody(redirect);
  platform::Data out = packHead();
  platform::append(out, body);
  return out;
}

platform::Data KSUploadHSPacket::packHandShakeBody(int32_t redirect) {
  FileUpload::FileUploadHandShakeReq request;
  request.redirectFlag = redirect;
  return encodeUploadEnvelope("hs", "FileUploadHandShakeReq", request);
}

// uin comes from the current user in the app config, or is 0 without one; no tickets, file type or
// offset are set.
platform::Data KSUploadHSPacket::packHead() {
  FileUpload::SvcRequestHead head;
  head.version = 3;
  auto& config = KSUploadConfigManager::sharedInstance().appConfig();
  head.uin = config.appUserInfo ? static_cast<int64_t>(config.appUserInfo->CurUin) : 0;
  head.cmdId = 1000;
  head.seqNo = std::to_string(KSUploadPacket::nextHandShakeSeq());
  return encodeUploadEnvelope("pic", "SvcRequestHead", head);
}


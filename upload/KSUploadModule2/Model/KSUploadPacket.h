#pragma once
// The requests of the upload protocol. KSUploadPacket, the base of every file kind, builds the
// control request and the data request of one file (a head envelope, then the control envelope or
// the stream from the resume offset); KSUploadHSPacket builds the handshake a session sends after
// connecting. Every envelope: version 2, request id 100, servant "t", one attribute entry.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "upload/KSUploadModule2/Connection/KSUploadTraceString.h"

namespace FileUpload {
struct SvcRequestHead;
struct FileUploadControlReq;
}  // namespace FileUpload

class KSUploadPacket : public KSUploadTraceString {
 public:
  // The whole file is read into memory for a data request; bigger files go the streamed path.
  static constexpr uint64_t kMaxWholeFileBytes = 64ull << 20;

  KSUploadPacket() = default;
  ~KSUploadPacket() override = default;

  virtual void setFilePath(const std::string& path) { filePath_ = path; }
  const std::string& filePath() const { return filePath_; }

  int32_t fileType = 0;
  int32_t cmdId = 0;
  int64_t uin = 0;
  // Tickets: sent in the head as the protocol requires, never logged or kept elsewhere.
  std::optional<platform::Data> a2;
  std::optional<platform::Data> b2;
  int32_t loginType = 1;
  int64_t offset = 0;
  std::string refer = "mkestrel";
  int32_t netType = 0;
  std::string optor;
  int32_t iSync = 0;
  int32_t fileFmt = 0;
  int64_t uploadTime = 0;
  int32_t businessSrc = 0;
  int32_t httpRspProcess = 0;
  // Free for the caller; a KSUploadLogParam here gives the request the file's compression time.
  std::shared_ptr<platform::ValueObject> param;

  // Requests; nullopt when the body cannot be made.
  std::optional<platform::Data> getHandShakePacket();
  std::optional<platform::Data> getControlPacket();
  virtual std::optional<platform::Data> getBodyPacket();

  platform::Data packHead();
  platform::Data packControlBody();
  std::optional<platform::Data> packFileBody();
  virtual std::optional<platform::Data> packHandShakeBody() { return std::nullopt; }
  virtual void setUploadControlReq(FileUpload::FileUploadControlReq& request) { (void)request; }
  // The kind's encoded description envelope; empty in the base class.
  virtual platform::Data generateDescription() { return {}; }
  // Cached description, generated on first use.
  const platform::Data& descData();
  int64_t sendDataLength();
  void initRequestHead(FileUpload::SvcRequestHead& head);

  virtual std::string name() const { return "KSUploadPacket"; }
  virtual std::string appidName() const { return "KSUploadPacket"; }
  // "fileType:%d cmd:%d netType:%d a2:%d b2:%d" (ticket lengths only).
  std::string internalInfo() const;
  int64_t tag();
  void setTag(int64_t value);
  static int32_t randomIn1000();

  int32_t descLen() const { return descLen_; }

  // Sequence counters shared by every packet of the process (tests restart them).
  static void resetSequenceCountersForTesting();
  static int64_t nextPacketSeq();
  static int32_t nextHandShakeSeq();

 protected:
  void setHeadCommonData(FileUpload::SvcRequestHead& head);
  void setHeadData(FileUpload::SvcRequestHead& head);

  std::string filePath_;
  int32_t descLen_ = 0;
  std::optional<platform::Data> descData_;

 private:
  std::mutex tagMutex_;
  int64_t tag_ = 0;
};

class KSUploadHSPacket {
 public:
  // Head + handshake body with the redirect flag.
  static std::optional<platform::Data> getHandShakePacket(int32_t redirect);
  static platform::Data packHandShakeBody(int32_t redirect);
  static platform::Data packHead();
};

// One-entry envelope (servant "t", request id 100) encoded with its length prefix.
template <typename T>
platform::Data encodeUploadEnvelope(const char* funcName, const std::string& entry, const T& record);

#include "upload/KSUploadModule2/Model/UploadEnvelope.inl"

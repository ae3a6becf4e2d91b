#pragma once
// The upload server's stand-in: speaks the upload protocol over plain length-prefixed frames or
// over HTTP requests on the same port (a request starting with "POST" is HTTP; its reply is an HTTP
// response around the frame). Per connection: handshake (optionally redirecting), control (answers
// the resume offset it has for the file), data (reads the stream from the offset, answers progress
// and the final reply with URLs). A2 and B2 are checked by the ticket checker when one is set.
// Scripted faults: slow/refuse/drop through TcpServer, plus dropping mid-file, a wrong resume
// offset and an error code for the next control or data reply. A GET of an address the server
// answered ("/f/<fingerprint>...") is served the completed file after its description.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devserver/TcpServer.h"
#include "platform/foundation/Data.h"
#include "upload/SNSFileUploader/TWUploadRecords.h"

class CgiBackend;
class DevWorld;
class HttpResourceServer;

class UploadDevServer : public TcpServer {
 public:
  // Bounds on what a client may announce.
  static constexpr uint32_t kMaxFrameLength = 2048000;
  static constexpr int64_t kMaxDataLength = 64ll << 20;
  // A stream (description and file) may announce at most this many bytes in all: a data head's
  // offset plus its data length.
  static constexpr int64_t kMaxStreamLength = kMaxDataLength + kMaxFrameLength;
  static constexpr size_t kMaxHttpHead = 8192;
  // A download's file id (the fingerprint in the addresses this server answers) is at most this long.
  static constexpr size_t kMaxFileIdLength = 64;
  static constexpr int32_t kBadTicket = -401;
  // A data head the server does not take (its offset or length past the bounds); the connection
  // closes after this reply.
  static constexpr int32_t kBadRequest = -400;
  // A data body longer than this gets a progress reply for every this many bytes received.
  static constexpr int64_t kProgressStep = 1 << 20;

  struct Redirect {
    uint32_t ipv4 = 0;  // host order, first octet most significant
    uint16_t port = 0;
    int32_t protocol = 0;
  };
  struct Upload {
    uint64_t uin = 0;
    int32_t fileType = 0;
    std::string fileMd5;
    platform::Data stream;   // description followed by the file, as received
    int64_t descLength = 0;  // the description's bytes at the stream's start
    bool complete = false;
  };
  // uin, A2, B2 → accepted.
  using TicketChecker = std::function<bool(uint64_t, const platform::Data&, const platform::Data&)>;

  explicit UploadDevServer(std::string host = "127.0.0.1", uint16_t port = 0);
  ~UploadDevServer() override;

  void setTicketChecker(TicketChecker checker);
  // Accepts the world's A2 tickets and the long-connection server's B2 tickets of the same uin.
  void useWorld(DevWorld& world);
  // Every voice clip (file type 2 or the app's 7) that completes is told here: its id as answered
  // to the client, and where it lies.
  using VoiceClipSink = std::function<void(const std::string& id, const std::string& url)>;
  void setVoiceClipSink(VoiceClipSink sink);
  // Completed voice clips enter the CGI world's clip table ("twyn_voiceurl_get").
  void addVoiceClipsTo(CgiBackend& backend);
  // Every picture of the app's kind (file type 6) that completes is told here with its uploader,
  // use type, description and published address; the sink answers the album id and photo id the
  // answer carries (nothing: the server's own "album" and "photo-<fingerprint>").
  struct AlbumEntry {
    std::string albumId;
    std::string photoId;
  };
  using PictureSink = std::function<std::optional<AlbumEntry>(uint64_t uin, int32_t useType, const std::string& desc,
                                                              const std::string& url)>;
  void setPictureSink(PictureSink sink);
  // Completed pictures of the love records (use types 0 diary and 3 photos) enter the uploader's
  // couple's shared album, answered with its album id and the photo's id there.
  void addRecordPicturesToAlbums(CgiBackend& backend);
  // Handshakes that ask for a redirect get this list.
  void setRedirect(std::vector<Redirect> targets);
  // The next data request is cut (connection reset) after this many stream bytes.
  void dropNextDataAfter(int64_t bytes);
  // While on, every video part is cut (connection reset) unread: parts that always fail.
  void cutEverySegment(bool on);
  // The next control reply announces this offset, whatever was received.
  void answerNextControlWithOffset(int64_t offset);
  // The next control or data reply carries this return code.
  void failNextReplyWith(int32_t retCode);
  // Completed pictures of the app's kind are published on this resource server (nullptr: none):
  // their answer's address names it, and it serves the picture under the address + "800" and
  // + "200". Without one, addresses name the upload server itself.
  void publishTo(HttpResourceServer* resources);
  // Off: plain data bodies are read and let go (uploads() then holds no stream bytes) - for
  // throughput measurements, where the server should cost no more than a bare reader. On by default.
  void setKeepUploadBytes(bool keep);
  // The next `count` data requests are read whole and never answered (the connection stays open
  // until the client closes it).
  void stallNextData(int count);
  // Data requests stalled so far (each counted once all its bytes had arrived).
  int stalledCount() const;

  // A PNG's or JPEG's width and height from its header (nothing for other bytes, or a side past
  // kMaxPictureSide).
  static constexpr uint32_t kMaxPictureSide = 65535;
  static std::optional<std::pair<int32_t, int32_t>> pictureSize(platform::ByteView file);

  std::vector<Upload> uploads() const;
  // Heads received, in order (cmdId, seqNo, offset, dataLen).
  struct HeadSeen {
    int32_t cmdId;
    std::string seqNo;
    int64_t offset;
    int64_t dataLen;
    int32_t descLen;
  };
  std::vector<HeadSeen> heads() const;

 protected:
  void serve(DevConnection& connection) override;

 private:
  class Reader;
  bool serveOne(DevConnection& connection, Reader& reader);
  bool keepBytes() const;
  // A replaced upload's buffer is kept for the next body the server keeps: a fresh buffer of
  // many megabytes costs a page fault per page, more than receiving its bytes. It comes with its
  // old bytes (to be overwritten: clearing them would write every byte twice).
  platform::Data takeSpareBuffer();
  void keepSpareBuffer(platform::Data&& buffer);  // lock held
  // The reply to a GET of an address this server answered (the request head after "GET "): the
  // completed file after its description, or 404.
  platform::Data download(const std::string& head);
  // The file id and the address kind of a request target "/f/<id>[/<kind>]"; nothing for others.
  static std::optional<std::pair<std::string, std::string>> downloadTarget(const std::string& head);
  // The bytes of a segmented stream received without a gap from its start (lock held).
  static int64_t receivedPrefix(const std::map<int64_t, int64_t>& parts);
  // The published address of a completed picture; nothing without a resource server.
  std::optional<std::string> publish(const std::string& fileMd5, int64_t descLen);
  // A completed picture's uploader and request record (its description); nothing when unreadable.
  std::optional<std::pair<uint64_t, TWU::TWUploadPicReq>> pictureRequest(const std::string& fileMd5, int64_t descLen);
  // The size of a completed upload's picture (the file after its description).
  std::optional<std::pair<int32_t, int32_t>> uploadedPictureSize(const std::string& fileMd5, int64_t descLen);
  // The album entry the picture sink gives a completed picture.
  std::optional<AlbumEntry> enterPicture(const TWU::TWUploadPicReq& picture, uint64_t uin, const std::string& url);

  mutable std::mutex mutex_;
  TicketChecker checker_;
  VoiceClipSink voiceClipSink_;
  PictureSink pictureSink_;
  std::vector<Redirect> redirect_;
  std::optional<int64_t> dropAfter_;
  std::optional<int64_t> nextOffset_;
  std::optional<int32_t> nextRetCode_;
  HttpResourceServer* published_ = nullptr;
  int stallData_ = 0;
  bool cutSegments_ = false;
  bool keepBytes_ = true;
  int stalled_ = 0;
  std::map<std::string, Upload> uploads_;  // by file fingerprint
  // Segments received per file fingerprint: offset -> length.
  std::map<std::string, std::map<int64_t, int64_t>> segments_;
  std::vector<HeadSeen> heads_;
  platform::Data spare_;  // emptied, with its capacity
};

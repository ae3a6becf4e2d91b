/*
 * A development upload server. Each connection is classified by its first four bytes:
 * length-prefixed envelopes, HTTP POSTs whose bodies carry those envelopes, or a single GET
 * download. serveOne handles one request per call: a handshake (1000), a control query that gives
 * the resume offset (0), or a data transfer (1) that stores bytes per file MD5 in uploads_ and
 * answers with progress replies and then a result. Scripted faults (stalls, drops, cuts, forced
 * offsets or return codes) are held under mutex_ next to the uploads, and most of them are used up
 * by the next request that meets them. Finished pictures and voice clips can be published to an
 * HttpResourceServer and handed to the CGI backend through the sinks.
 */
#include "devserver/upload/UploadDevServer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "Brio/uvo/UniPacket.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/SNSFileUploader/TWUploadRecords.h"

using platform::Data;

namespace {

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Wraps one record under `entry` in a packet with fixed request id, servant and function names,
// then encodes it. readers decode it back with get(entry, …).
template <typename T>
Data envelope(const char* entry, const T& record) {
  uvo::UniPacket<> packet;
  packet.iRequestId = 100;
  packet.sServantName = "t";
  packet.sFuncName = "r";
  packet.put(entry, record);
  std::vector<char> out;
  packet.encode(out);
  return Data(out.begin(), out.end());
}

// A record's fields as they stand, without a structure head around them.
template <typename T>
Data bareRecord(const T& record) {
  tarn::BrioOutputStream<tarn::BufferWriter> out;
  record.writeTo(out);
  return Data(out.buffer(), out.buffer() + out.length());
}

// The reply's cmd says what kind it is. serveOne uses 1000 for handshake, 0 for control, 1 for the
// final result, 2 for progress and 3 for an accepted part. errDesc is filled only for a nonzero
// code.
Data reply(int32_t cmd, int32_t fileType, int32_t retCode, const std::string& seqNo, Data body = {}) {
  FileUpload::SvcResponsePacket svc;
  svc.cmdId = cmd;
  svc.rspType = fileType;
  svc.retCode = retCode;
  svc.errDesc = retCode ? "refused by the upload server" : "";
  svc.seqNo = seqNo;
  svc.body.assign(body.begin(), body.end());
  return envelope("SvcResponsePacket", svc);
}

}  // namespace

// A null target makes every later publish return nullopt.
void UploadDevServer::publishTo(HttpResourceServer* resources) {
  std::lock_guard lock(mutex_);
  published_ = resources;
}

// Only complete uploads are published. A negative descLen counts as 0, and skip equal to the
// stream size publishes an empty picture. For MD5 "ab12" this puts "/f/ab12/p800" and
// "/f/ab12/p200", and returns the URL for "/f/ab12/p".
std::optional<std::string> UploadDevServer::publish(const std::string& fileMd5, int64_t descLen) {
  std::lock_guard lock(mutex_);
  auto it = uploads_.find(fileMd5);
  if (!published_ || it == uploads_.end() || !it->second.complete) return std::nullopt;
  const auto skip = static_cast<size_t>(std::max<int64_t>(descLen, 0));
  if (skip > it->second.stream.size()) return std::nullopt;
  // The file follows its description in the stream.
  Data picture(it->second.stream.begin() + static_cast<long>(skip), it->second.stream.end());
  const std::string path = "/f/" + fileMd5 + "/p";
  published_->put(path + "800", picture, "image/jpeg");
  // The first put takes a copy and the second takes the bytes themselves, so the buffer is copied
  // once.
  published_->put(path + "200", std::move(picture), "image/jpeg");
  return published_->urlFor(path);
}

// Reads the client's bytes, plain or out of HTTP request bodies, and frames replies the same way.
class UploadDevServer::Reader {
 public:
  // Plain bodies of at least 64 KiB bypass pending_ and are read in 1 MiB steps; skipped bytes
  // pass through a buffer of at most 64 KiB.
  static constexpr size_t kDirectReadBytes = 64 * 1024;
  static constexpr size_t kDirectReadStep = 1024 * 1024;
  static constexpr size_t kSkipReadStep = 64 * 1024;
  explicit Reader(DevConnection& c) : c_(c) {}

  // Exactly n bytes of the request stream; nullopt when the peer is gone or misbehaves.
  std::optional<Data> take(size_t n) {
    Data out;
    out.reserve(n);
    if (!append(out, n)) return std::nullopt;
    return out;
  }

  // The next n bytes of the request stream at the end of `out`; false when the peer is gone.
  bool append(Data& out, size_t n) {
    // `end` is fixed up front, so the loop appends exactly n bytes whatever `out` held before.
    const size_t end = out.size() + n;
    while (out.size() < end) {
      if (pendingAt_ == pending_.size()) {
        const size_t left = end - out.size();
        // The direct path applies only once the connection is known to carry plain frames. HTTP
        // bodies are read whole into pending_ by readHttpBody, so they must be consumed from
        // there.
        if (decided_ && !http_ && left >= kDirectReadBytes) {
          // A long plain body goes from the socket straight into its place, a step at a time (the
          // buffer grows as bytes come, so reading starts at once).
          while (out.size() < end) {
            const size_t at = out.size();
            const size_t step = std::min(end - at, kDirectReadStep);
            out.resize(at + step);
            if (!c_.readExactlyInto(out.data() + at, step)) return false;
          }
          return true;
        }
        if (!refill(left)) return false;
      }
      // Takes what pending_ still holds, up to what is missing; pendingAt_ advances so no byte is
      // given twice.
      size_t k = std::min(end - out.size(), pending_.size() - pendingAt_);
      const auto from = pending_.begin() + static_cast<long>(pendingAt_);
      out.insert(out.end(), from, from + static_cast<long>(k));
      pendingAt_ += k;
    }
    return true;
  }

  // Reads the next n bytes of the request stream into `to` (which holds at least n bytes).
  bool readInto(uint8_t* to, size_t n) {
    while (n > 0) {
      if (pendingAt_ == pending_.size()) {
        // Same bypass as append, but reading into the caller's memory with no growth steps.
        if (decided_ && !http_ && n >= kDirectReadBytes) return c_.readExactlyInto(to, n);
        if (!refill(n)) return false;
      }
      const size_t k = std::min(n, pending_.size() - pendingAt_);
      std::memcpy(to, pending_.data() + pendingAt_, k);
      pendingAt_ += k;
      to += k;
      n -= k;
    }
    return true;
  }

  // Reads n bytes of the request stream and lets them go (through one reused buffer).
  bool skip(size_t n) {
    while (n > 0) {
      if (pendingAt_ < pending_.size()) {
        const size_t k = std::min(n, pending_.size() - pendingAt_);
        pendingAt_ += k;
        n -= k;
        continue;
      }
      // Before the decision, or over HTTP, the bytes to skip arrive inside request bodies, so they
      // must pass through refill and pending_.
      if (!decided_ || http_) {
        if (!refill(n)) return false;
        continue;
      }
      scratch_.resize(std::min(n, kSkipReadStep));
      const size_t step = std::min(n, scratch_.size());
      if (!c_.readExactlyInto(scratch_.data(), step)) return false;
      n -= step;
    }
    return true;
  }

  // One envelope (4-byte length that counts itself), bounded.
  std::optional<uvo::UniPacket<>> envelope() {
    auto len = take(4);
    if (!len) return std::nullopt;
    const uint32_t total = bigEndian32(len->data());
    if (total < 4 || total > kMaxFrameLength) return std::nullopt;
    auto rest = take(total - 4);
    if (!rest) return std::nullopt;
    // The decoder is given the whole frame, length prefix included.
    Data all = *len;
    platform::append(all, *rest);
    uvo::UniPacket<> packet;
    try {
      packet.decode(reinterpret_cast<const char*>(all.data()), static_cast<uint32_t>(all.size()));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return packet;
  }

  bool send(const Data& frame) {
    // Plain connections get the frame as it is. Over HTTP each frame becomes its own 200 response,
    // so several replies to one request mean several responses.
    if (!http_) return c_.write(frame);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(frame.size()) + "\r\n\r\n";
    Data out = platform::dataFromString(head);
    platform::append(out, frame);
    return c_.write(out);
  }

  bool http() const { return http_; }

  // Reads the first four bytes of the connection once: frames, an HTTP upload ("POST") or a
  // download ("GET "); false when the peer is gone.
  bool decide() {
    if (decided_) return true;
    auto first = c_.readExactly(4);
    if (!first) return false;
    decided_ = true;
    get_ = std::memcmp(first->data(), "GET ", 4) == 0;
    http_ = std::memcmp(first->data(), "POST", 4) == 0;
    if (get_) return true;
    if (!http_) {
      pending_ = *first;
      pendingAt_ = 0;
      return true;
    }
    return readHttpBody("POST");
  }
  bool get() const { return get_; }

  // The rest of a download's request head (after "GET "), bounded.
  std::optional<std::string> getHead() {
    const std::string crlf2 = "\r\n\r\n";
    auto rest = c_.readUntil(platform::ByteView(reinterpret_cast<const uint8_t*>(crlf2.data()), 4), kMaxHttpHead);
    if (!rest) return std::nullopt;
    return platform::stringFromData(*rest);
  }

 private:
  // New bytes in pending_ (all of it unread); `wanted` sizes plain reads for long bodies.
  bool refill(size_t wanted) {
    pending_.clear();
    pendingAt_ = 0;
    if (!decided_) return decide();
    if (!http_) {
      Data some = c_.readSome(std::clamp<size_t>(wanted, 64 * 1024, 1024 * 1024));
      if (some.empty()) return false;
      pending_ = std::move(some);
      return true;
    }
    auto first = c_.readExactly(4);
    if (!first || std::memcmp(first->data(), "POST", 4) != 0) return false;
    return readHttpBody("POST");
  }

  // The head is rebuilt from the already-read method plus the rest up to the blank line. The
  // header is matched with this exact spelling and case only. The body is read in one piece,
  // bounded by one data body plus one frame.
  bool readHttpBody(const std::string& already) {
    const std::string crlf2 = "\r\n\r\n";
    auto rest = c_.readUntil(platform::ByteView(reinterpret_cast<const uint8_t*>(crlf2.data()), 4), kMaxHttpHead);
    if (!rest) return false;
    std::string head = already + platform::stringFromData(*rest);
    auto at = head.find("Content-Length:");
    if (at == std::string::npos) return false;
    // 15 is the length of "Content-Length:". atoll skips the spaces after it and yields 0 for text
    // that is not a number.
    const long long length = std::atoll(head.c_str() + at + 15);
    if (length < 0 || length > kMaxDataLength + kMaxFrameLength) return false;
    auto body = c_.readExactly(static_cast<size_t>(length));
    if (!body) return false;
    pending_ = std::move(*body);
    return true;
  }

  DevConnection& c_;
  Data pending_;
  size_t pendingAt_ = 0;  // bytes of pending_ already taken
  Data scratch_;          // skipped bytes land here
  // Set once by decide(); http_ and get_ come from the same four bytes and never both hold.
  bool decided_ = false;
  bool http_ = false;
  bool get_ = false;
};

UploadDevServer::UploadDevServer(std::string host, uint16_t port) : TcpServer("upload", std::move(host), port) {}

// stop() runs before this class's own members are destroyed.
UploadDevServer::~UploadDevServer() {
  stop();
}

// With no checker set, every ticket is accepted (see ticketsOk in serveOne).
void UploadDevServer::setTicketChecker(TicketChecker checker) {
  std::lock_guard lock(mutex_);
  checker_ = std::move(checker);
}

// The B2 ticket must exist and belong to the same uin. A2 is then accepted as sent, or after
// decryption with the ticket's key. The world is captured by pointer, so it must outlive this
// server's use of the checker.
void UploadDevServer::useWorld(DevWorld& world) {
  DevWorld* w = &world;
  setTicketChecker([w](uint64_t uin, const Data& a2, const Data& b2) {
    auto ticket = w->kynServer()->accounts().b2(b2);
    if (!ticket || ticket->uin != uin) return false;
    if (w->checkA2(uin, a2)) return true;
    // The app sends its A2 encrypted with the key of its B2.
    auto plain = ticket->key.size() == 16 ? lumoDecryptData(a2, ticket->key) : std::nullopt;
    return plain && w->checkA2(uin, *plain);
  });
}

void UploadDevServer::setVoiceClipSink(VoiceClipSink sink) {
  std::lock_guard lock(mutex_);
  voiceClipSink_ = std::move(sink);
}

void UploadDevServer::setPictureSink(PictureSink sink) {
  std::lock_guard lock(mutex_);
  pictureSink_ = std::move(sink);
}

// Returns width and height, or nullopt when the format is not recognised or a side is 0 or above
// kMaxPictureSide. PNG reads the IHDR fields at offsets 16 and 20. JPEG walks marker segments from
// offset 2.
std::optional<std::pair<int32_t, int32_t>> UploadDevServer::pictureSize(platform::ByteView file) {
  // be16 reads two bytes unchecked; each caller first checks that they lie inside the file.
  auto be16 = [&](size_t at) { return (uint32_t(file[at]) << 8) | file[at + 1]; };
  auto sized = [](uint32_t w, uint32_t h) -> std::optional<std::pair<int32_t, int32_t>> {
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(w), static_cast<int32_t>(h));
  };
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // PNG: the first chunk is IHDR, width and height big-endian after its type.
  if (file.size() >= 24 && std::memcmp(file.data(), kPng, 8) == 0 && std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
    return sized(bigEndian32(file.data() + 16), bigEndian32(file.data() + 20));
  }
  // JPEG: marker segments after SOI, each stepped over by its length, up to a start of frame.
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) return std::nullopt;
    const uint8_t marker = file[at + 1];
    // A repeated 0xFF is padding: it steps one byte and reads the marker again.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // The segment length counts its own two bytes but not the marker. Example: a segment at offset
    // 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
    const uint32_t length = be16(at + 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC fall inside the C0–CF range but are not start-of-frame markers.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > file.size()) return std::nullopt;
      // A frame header holds the precision at at+4, the height at at+5 and the width at at+7, so
      // `at + 9` covers the width's last byte.
      return sized(be16(at + 7), be16(at + 5));
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before any frame
    at += 2 + length;
  }
  return std::nullopt;
}

// The description is copied under the lock and decoded outside it. descLen must be positive,
// within the stream, and no larger than one frame. The uploader's uin is returned alongside the
// record.
std::optional<std::pair<uint64_t, TWU::TWUploadPicReq>> UploadDevServer::pictureRequest(const std::string& fileMd5,
                                                                                        int64_t descLen) {
  uint64_t uin = 0;
  Data description;
  {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(fileMd5);
    if (it == uploads_.end() || descLen <= 0 || static_cast<size_t>(descLen) > it->second.stream.size() ||
        descLen > static_cast<int64_t>(kMaxFrameLength)) {
      return std::nullopt;
    }
    uin = it->second.uin;
    description.assign(it->second.stream.begin(), it->second.stream.begin() + static_cast<long>(descLen));
  }
  // The description is the picture's request record in the upload envelope.
  TWU::TWUploadPicReq picture;
  try {
    uvo::UniPacket<> packet;
    packet.decode(reinterpret_cast<const char*>(description.data()), static_cast<uint32_t>(description.size()));
    packet.get("TWUploadPicReq", picture);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::make_pair(uin, std::move(picture));
}

std::optional<std::pair<int32_t, int32_t>> UploadDevServer::uploadedPictureSize(const std::string& fileMd5,
                                                                                int64_t descLen) {
  std::lock_guard lock(mutex_);
  auto it = uploads_.find(fileMd5);
  // `>=` requires at least one byte after the description for the picture.
  if (it == uploads_.end() || descLen < 0 || static_cast<size_t>(descLen) >= it->second.stream.size()) {
    return std::nullopt;
  }
  const Data& stream = it->second.stream;
  return pictureSize(platform::ByteView(stream.data() + descLen, stream.size() - static_cast<size_t>(descLen)));
}

// The sink is copied under the lock and called without it, so a sink may take its own locks, such
// as the CGI world's.
std::optional<UploadDevServer::AlbumEntry> UploadDevServer::enterPicture(const TWU::TWUploadPicReq& picture,
                                                                         uint64_t uin, const std::string& url) {
  PictureSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = pictureSink_;
  }
  if (!sink) return std::nullopt;
  return sink(uin, picture.ePicUseType, picture.sPicDesc, url);
}

void UploadDevServer::addRecordPicturesToAlbums(CgiBackend& backend) {
  CgiBackend* cgi = &backend;
  setPictureSink([cgi](uint64_t uin, int32_t useType, const std::string& desc,
                       const std::string& url) -> std::optional<AlbumEntry> {
    // Only use types 0 and 3 become album entries; anything else gets nullopt and keeps the
    // default ids.
    if (useType != 0 && useType != 3) return std::nullopt;
    return cgi->withWorld([&](CgiCoupleWorld& world) -> std::optional<AlbumEntry> {
      CgiCoupleWorld::Couple* couple = world.coupleOf(uin);
      if (!couple) return std::nullopt;
      // At kMaxEntries the oldest entry is dropped first, so the album never grows past that size.
      if (couple->album.size() >= CgiCoupleWorld::kMaxEntries) couple->album.erase(couple->album.begin());
      // Both partners see one album id from now on.
      if (couple->albumId.empty()) couple->albumId = CgiCoupleWorld::albumIdOf(*couple, uin);
      // The photo id comes from the world's shared counter, so ids stay unique across couples.
      const uint64_t lloc = world.nextId++;
      couple->album.push_back({lloc, url, desc, static_cast<int64_t>(platform::Clock::wallTime())});
      return AlbumEntry{CgiCoupleWorld::albumIdOf(*couple, uin), std::to_string(lloc)};
    });
  });
}

void UploadDevServer::addVoiceClipsTo(CgiBackend& backend) {
  CgiBackend* cgi = &backend;
  setVoiceClipSink([cgi](const std::string& id, const std::string& url) {
    // A repeated clip id overwrites the earlier URL.
    cgi->withWorld([&](CgiCoupleWorld& world) { world.voiceClips[id] = url; });
  });
}

// Parts are visited in offset order, and coverage grows while each part starts at or before the
// end reached so far. Example: {0:100, 50:100, 300:10} gives 100, then 150, then stops at the gap,
// so the result is 150.
int64_t UploadDevServer::receivedPrefix(const std::map<int64_t, int64_t>& parts) {
  int64_t covered = 0;
  for (const auto& [at, length] : parts) {
    if (at > covered) break;
    covered = std::max(covered, at + length);
  }
  return covered;
}

// Off means data bodies are read and discarded, and uploads keep only their metadata.
void UploadDevServer::setKeepUploadBytes(bool keep) {
  std::lock_guard lock(mutex_);
  keepBytes_ = keep;
}

// Leaves spare_ empty, so concurrent data requests never share one buffer.
platform::Data UploadDevServer::takeSpareBuffer() {
  std::lock_guard lock(mutex_);
  Data out = std::move(spare_);
  spare_ = Data{};
  return out;
}

// Only a buffer with more capacity replaces the spare, so the largest allocation is reused across
// uploads.
void UploadDevServer::keepSpareBuffer(Data&& buffer) {
  // Lock held by the caller.
  if (buffer.capacity() > spare_.capacity()) spare_ = std::move(buffer);
}

bool UploadDevServer::keepBytes() const {
  std::lock_guard lock(mutex_);
  return keepBytes_;
}

// A count of data requests that get no answer; stalled_ counts those that were.
void UploadDevServer::stallNextData(int count) {
  std::lock_guard lock(mutex_);
  stallData_ = count;
}

int UploadDevServer::stalledCount() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

void UploadDevServer::setRedirect(std::vector<Redirect> targets) {
  std::lock_guard lock(mutex_);
  redirect_ = std::move(targets);
}

// Used up by the next data request, whether it is a part or a whole body.
void UploadDevServer::dropNextDataAfter(int64_t bytes) {
  std::lock_guard lock(mutex_);
  dropAfter_ = bytes;
}

// Unlike the one-shot faults, this stays on until it is switched off.
void UploadDevServer::cutEverySegment(bool on) {
  std::lock_guard lock(mutex_);
  cutSegments_ = on;
}

// Replaces the computed offset in the next control reply only.
void UploadDevServer::answerNextControlWithOffset(int64_t offset) {
  std::lock_guard lock(mutex_);
  nextOffset_ = offset;
}

// Taken by whichever comes next: a control reply or a data request's final result.
void UploadDevServer::failNextReplyWith(int32_t retCode) {
  std::lock_guard lock(mutex_);
  nextRetCode_ = retCode;
}

std::vector<UploadDevServer::Upload> UploadDevServer::uploads() const {
  std::lock_guard lock(mutex_);
  std::vector<Upload> out;
  for (const auto& [key, upload] : uploads_) out.push_back(upload);
  return out;
}

std::vector<UploadDevServer::HeadSeen> UploadDevServer::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

// A GET gets one response and the connection ends. Otherwise requests are served until one fails
// or the peer leaves.
void UploadDevServer::serve(DevConnection& connection) {
  Reader reader(connection);
  if (!reader.decide()) return;
  if (reader.get()) {
    auto head = reader.getHead();
    if (head) connection.write(download(*head));
    return;
  }
  while (serveOne(connection, reader)) {
  }
}

// The target runs up to the first space and must start with "/f/". The id runs up to the next
// slash, must be alphanumeric and is bounded in length; the kind after it must be a listed one.
// Example: "/f/ab12/p200 HTTP/1.1" gives ("ab12", "p200"), and "/f/ab12" gives the empty kind.
std::optional<std::pair<std::string, std::string>> UploadDevServer::downloadTarget(const std::string& head) {
  const size_t end = head.find(' ');
  if (end == std::string::npos) return std::nullopt;
  const std::string target = head.substr(0, end);
  static const std::string kPrefix = "/f/";
  if (target.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const size_t idEnd = target.find('/', kPrefix.size());
  std::string id =
      target.substr(kPrefix.size(), idEnd == std::string::npos ? std::string::npos : idEnd - kPrefix.size());
  std::string kind = idEnd == std::string::npos ? std::string() : target.substr(idEnd + 1);
  if (id.empty() || id.size() > kMaxFileIdLength) return std::nullopt;
  for (char ch : id) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  // The kinds of address the answers name: the file itself, a picture's small/big/original, the
  // app's picture and its two sizes.
  static const char* const kKinds[] = {"", "s", "b", "o", "p", "p200", "p800"};
  if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) return std::nullopt;
  return std::make_pair(std::move(id), std::move(kind));
}

// Every accepted kind returns the same bytes: the upload's stream after its description.
Data UploadDevServer::download(const std::string& head) {
  auto notFound = [] {
    return platform::dataFromString(
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\nnot "
        "found\n");
  };
  auto target = downloadTarget(head);
  if (!target) return notFound();
  Data file;
  {
    std::lock_guard lock(mutex_);
    // The id names an entry of this server's own table; nothing outside it is ever read.
    auto it = uploads_.find(target->first);
    if (it == uploads_.end() || !it->second.complete) return notFound();
    const Upload& upload = it->second;
    const auto skip = static_cast<size_t>(std::max<int64_t>(upload.descLength, 0));
    // Unlike publish, an empty file is answered with 404 here.
    if (skip >= upload.stream.size()) return notFound();
    // The file follows its description in the stream.
    file.assign(upload.stream.begin() + static_cast<long>(skip), upload.stream.end());
  }
  Data out = platform::dataFromString("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                      std::to_string(file.size()) + "\r\nConnection: close\r\n\r\n");
  platform::append(out, file);
  return out;
}

// Reads one request head and the body its command needs. Returning false ends the connection.
bool UploadDevServer::serveOne(DevConnection& connection, Reader& reader) {
  auto headPacket = reader.envelope();
  if (!headPacket) return false;
  FileUpload::SvcRequestHead head;
  try {
    headPacket->get("SvcRequestHead", head);
  } catch (const std::exception&) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Each head is recorded before tickets or bounds are checked, so refused requests appear in
    // heads() too.
    heads_.push_back({head.cmdId, head.seqNo, head.offset, head.dataLen, head.descLen});
  }
  const Data a2(head.loginData.begin(), head.loginData.end());
  const Data b2(head.loginKey.begin(), head.loginKey.end());
  auto ticketsOk = [&] {
    std::lock_guard lock(mutex_);
    // The checker runs with mutex_ held.
    return !checker_ || checker_(static_cast<uint64_t>(head.uin), a2, b2);
  };
  auto takeRetCode = [&]() -> int32_t {
    std::lock_guard lock(mutex_);
    int32_t code = nextRetCode_.value_or(0);
    nextRetCode_.reset();
    return code;
  };

  switch (head.cmdId) {
    // The addresses are sent only when the client asks for a redirect and some are configured;
    // otherwise the reply has an empty payload.
    case 1000: {
      auto body = reader.envelope();
      if (!body) return false;
      FileUpload::FileUploadHandShakeReq req;
      try {
        body->get("FileUploadHandShakeReq", req);
      } catch (const std::exception&) {
        return false;
      }
      Data payload;
      {
        std::lock_guard lock(mutex_);
        if (req.redirectFlag != 0 && !redirect_.empty()) {
          FileUpload::FileUploadHandShakeRsp rsp;
          for (const auto& r : redirect_) {
            FileUpload::IpInfo info;
            info.ip = static_cast<int32_t>(r.ipv4);
            info.port = static_cast<short>(r.port);
            rsp.ipList.push_back(info);
            // Each address sets the one protocol field, so the last target's protocol is the one
            // sent.
            rsp.protocol = r.protocol;
          }
          payload = envelope("FileUploadHandShakeRsp", rsp);
        }
      }
      return reader.send(reply(1000, 0, 0, head.seqNo, payload));
    }
    case 0: {
      auto body = reader.envelope();
      if (!body) return false;
      // A refused ticket leaves any scripted return code for a later request.
      if (!ticketsOk()) return reader.send(reply(0, head.fileType, kBadTicket, head.seqNo));
      const int32_t code = takeRetCode();
      if (code != 0) return reader.send(reply(0, head.fileType, code, head.seqNo));
      FileUpload::FileUploadControlRsp rsp;
      {
        std::lock_guard lock(mutex_);
        auto it = uploads_.find(head.fileMd5);
        auto parts = segments_.find(head.fileMd5);
        // An unknown or finished upload restarts at 0. Segmented uploads resume at the first gap,
        // and others resume after the bytes stored so far.
        if (it == uploads_.end() || it->second.complete) {
          rsp.offset = 0;
        } else if (parts != segments_.end()) {
          // Parts travel in parallel: resume at the first gap, not after the furthest part.
          rsp.offset = receivedPrefix(parts->second);
        } else {
          rsp.offset = static_cast<int64_t>(it->second.stream.size());
        }
        if (nextOffset_) rsp.offset = *nextOffset_;
        nextOffset_.reset();
      }
      rsp.serverTime = 1767225600;
      return reader.send(reply(0, head.fileType, 0, head.seqNo, envelope("FileUploadControlRsp", rsp)));
    }
    case 1: {
      // The offset is bounded by the size the head announces (offset + data length), and that by
      // what this server takes: the stream is held in memory up to the offset.
      if (head.dataLen < 0 || head.dataLen > kMaxDataLength || head.offset < 0 ||
          head.offset > kMaxStreamLength - head.dataLen) {
        reader.send(reply(1, head.fileType, kBadRequest, head.seqNo));
        return false;
      }
      if (!ticketsOk()) return reader.send(reply(1, head.fileType, kBadTicket, head.seqNo));
      std::optional<int64_t> dropAfter;
      {
        std::lock_guard lock(mutex_);
        // Taken here for both the segment path and the whole-body path.
        dropAfter = dropAfter_;
        dropAfter_.reset();
      }
      if (head.partDataLen > 0) {
        // One segment of a multi-segment video: partDataLen bytes at offset; dataLen is what
        // remains of the stream from that offset.
        if (head.partDataLen > head.dataLen || head.partDataLen > kMaxFrameLength * 4) return false;
        bool cutAll = false;
        {
          std::lock_guard lock(mutex_);
          cutAll = cutSegments_;
        }
        // Every segment request is cut before its bytes are read, while the flag is on.
        if (cutAll) {
          connection.closeWithReset();
          return false;
        }
        if (dropAfter && *dropAfter < head.partDataLen) {
          // The part is cut: nothing of it is kept, the client posts it again.
          reader.take(static_cast<size_t>(*dropAfter));
          connection.closeWithReset();
          return false;
        }
        auto part = reader.take(static_cast<size_t>(head.partDataLen));
        if (!part) return false;
        bool complete = false;
        {
          std::lock_guard lock(mutex_);
          Upload& upload = uploads_[head.fileMd5];
          upload.uin = static_cast<uint64_t>(head.uin);
          upload.fileType = head.fileType;
          upload.fileMd5 = head.fileMd5;
          if (head.descLen > 0) upload.descLength = head.descLen;
          // The stream grows to fit each part wherever it lands, so parts may arrive out of order.
          const size_t end = static_cast<size_t>(head.offset + head.partDataLen);
          if (upload.stream.size() < end) upload.stream.resize(end);
          std::copy(part->begin(), part->end(), upload.stream.begin() + head.offset);
          // Complete once every byte of the stream has arrived: parts travel in parallel, so the
          // last part may come before an earlier one.
          auto& parts = segments_[head.fileMd5];
          // The same offset sent twice keeps the longer length.
          parts[head.offset] = std::max(parts[head.offset], head.partDataLen);
          // Example: offset 1 MiB and dataLen 3 MiB make a 4 MiB stream, which is complete once
          // the covered prefix reaches 4 MiB.
          const int64_t streamLength = head.offset + head.dataLen;
          upload.complete = complete = receivedPrefix(parts) >= streamLength;
        }
        // An incomplete stream gets a part acknowledgement (3); only the part that completes it
        // gets the video info.
        if (!complete) return reader.send(reply(3, head.fileType, 0, head.seqNo));
        FileUpload::UploadVideoInfoRsp rsp;
        rsp.vid = "vid-" + head.fileMd5;
        return reader.send(reply(1, head.fileType, 0, head.seqNo, envelope("UploadVideoInfoRsp", rsp)));
      }
      Data received;
      if (dropAfter && *dropAfter < head.dataLen) {
        // Only the bytes before the cut are read; they are stored below, then the connection is
        // reset.
        auto part = reader.take(static_cast<size_t>(*dropAfter));
        if (part) received = *part;
      } else {
        // A long body is answered with progress as it arrives (where the client reads several
        // replies), every kProgressStep bytes; the last progress reply follows the whole body.
        const bool keep = keepBytes();
        const bool progressAllowed = !reader.http() || head.httpRspProcess != 0;
        // A kept body is read in place into the spare buffer, which grows a step at a time as
        // bytes come (what it held before is overwritten, never cleared first).
        if (keep) received = takeSpareBuffer();
        int64_t got = 0;
        while (got < head.dataLen) {
          // Example: a body 2.5 steps long sends progress after the first and second steps but not
          // after the last, which gets the final progress reply below.
          const int64_t step = std::min<int64_t>(head.dataLen - got, kProgressStep);
          const size_t end = static_cast<size_t>(got + step);
          if (keep && received.size() < end) received.resize(end);
          const bool ok = keep ? reader.readInto(received.data() + got, static_cast<size_t>(step))
                               : reader.skip(static_cast<size_t>(step));
          if (!ok) return false;
          got += step;
          if (got < head.dataLen && progressAllowed) {
            FileUpload::FileUploadProgressRsp progress;
            // Both totals count from the start of the stream, so the offset is included.
            progress.totalLen = head.offset + head.dataLen;
            progress.recvLen = head.offset + got;
            if (!reader.send(reply(2, head.fileType, 0, head.seqNo, envelope("FileUploadProgressRsp", progress)))) {
              return false;
            }
          }
        }
        // The spare buffer may hold more bytes from an earlier body; this trims it to this body's
        // length.
        if (keep) received.resize(static_cast<size_t>(head.dataLen));
      }
      if (!keepBytes()) {
        std::lock_guard lock(mutex_);
        Upload& upload = uploads_[head.fileMd5];
        upload.uin = static_cast<uint64_t>(head.uin);
        upload.fileType = head.fileType;
        upload.fileMd5 = head.fileMd5;
        upload.complete = !dropAfter || *dropAfter >= head.dataLen;
      } else {
        std::lock_guard lock(mutex_);
        Upload& upload = uploads_[head.fileMd5];
        // A new round, or an offset past the stored bytes, starts the upload afresh, and the old
        // buffer goes to the spare.
        if (upload.complete || static_cast<size_t>(head.offset) > upload.stream.size()) {
          keepSpareBuffer(std::move(upload.stream));
          upload = Upload{};
        }
        upload.uin = static_cast<uint64_t>(head.uin);
        upload.fileType = head.fileType;
        upload.fileMd5 = head.fileMd5;
        if (head.descLen > 0) upload.descLength = head.descLen;
        // Cutting back to the offset makes a resend from an earlier point replace what followed.
        // At offset 0 the received buffer is taken whole instead of being copied.
        upload.stream.resize(static_cast<size_t>(head.offset));
        if (upload.stream.empty()) {
          keepSpareBuffer(std::move(upload.stream));
          upload.stream = std::move(received);
        } else {
          platform::append(upload.stream, received);
        }
        upload.complete = !dropAfter || *dropAfter >= head.dataLen;
      }
      if (dropAfter && *dropAfter < head.dataLen) {
        connection.closeWithReset();
        return false;
      }
      bool stall = false;
      {
        std::lock_guard lock(mutex_);
        if (stallData_ > 0) {
          --stallData_;
          ++stalled_;
          stall = true;
        }
      }
      if (stall) {
        // Silent until the client gives up on this connection.
        while (reader.take(1)) {
        }
        return false;
      }
      FileUpload::FileUploadProgressRsp progress;
      progress.totalLen = head.offset + head.dataLen;
      progress.recvLen = progress.totalLen;
      // Over plain HTTP a request gets one response: progress replies only where the client asked
      // for several responses (httpRspProcess) or reads frames.
      if (!reader.http() || head.httpRspProcess != 0) {
        if (!reader.send(reply(2, head.fileType, 0, head.seqNo, envelope("FileUploadProgressRsp", progress))))
          return false;
      }
      // The scripted code replaces the result only after the body has been stored.
      const int32_t code = takeRetCode();
      if (code != 0) return reader.send(reply(1, head.fileType, code, head.seqNo));
      // This server's own download address for the file, answered by download().
      const std::string base = "http://" + this->host() + ":" + std::to_string(port()) + "/f/" + head.fileMd5;
      // Voice clips are handed to the sink under the same "voice-" id that the reply carries.
      if (head.fileType == 2 || head.fileType == 7) {
        VoiceClipSink sink;
        {
          std::lock_guard lock(mutex_);
          sink = voiceClipSink_;
        }
        if (sink) sink("voice-" + head.fileMd5, base);
      }
      Data payload;
      switch (head.fileType) {
        case 0: {
          FileUpload::UploadPicInfoRsp rsp;
          rsp.sUrl = base + "/s";
          rsp.bUrl = base + "/b";
          rsp.orignalUrl = base + "/o";
          rsp.albumId = "album";
          payload = envelope("UploadPicInfoRsp", rsp);
          break;
        }
        case 1: {
          FileUpload::UploadVideoInfoRsp rsp;
          rsp.vid = "vid-" + head.fileMd5;
          payload = envelope("UploadVideoInfoRsp", rsp);
          break;
        }
        case 2: {
          Sound::UploadRsp rsp;
          rsp.voiceId = "voice-" + head.fileMd5;
          payload = envelope("UploadRsp", rsp);
          break;
        }
        case 4: {
          FileUpload::UploadUppInfoRsp rsp;
          rsp.url = base;
          payload = envelope("UploadUppInfoRsp", rsp);
          break;
        }
        case 6: {
          // The app's own kinds are answered with a bare structure (no envelope).
          TWU::TWUploadPicRsp rsp;
          // When publishing is off or fails, the URL falls back to this server's own "/p"
          // download.
          rsp.sUrl = publish(head.fileMd5, head.descLen).value_or(base + "/p");
          rsp.sAlbumId = "album";
          rsp.sPhotoId = "photo-" + head.fileMd5;
          if (auto request = pictureRequest(head.fileMd5, head.descLen)) {
            // The picture's size as its request told it, else as the picture itself tells it.
            rsp.iWidth = std::max(request->second.iPicWidth, 0);
            rsp.iHeight = std::max(request->second.iPicHeight, 0);
            if (rsp.iWidth == 0 || rsp.iHeight == 0) {
              if (auto size = uploadedPictureSize(head.fileMd5, head.descLen)) {
                rsp.iWidth = size->first;
                rsp.iHeight = size->second;
              }
            }
            // An album entry, when the sink makes one, replaces the default album and photo ids.
            if (auto entry = enterPicture(request->second, request->first, rsp.sUrl)) {
              rsp.sAlbumId = entry->albumId;
              rsp.sPhotoId = entry->photoId;
            }
          }
          rsp.sName = head.fileMd5;
          rsp.iUploadTs = 1767225600;
          payload = bareRecord(rsp);
          break;
        }
        case 7: {
          TWU::TWUploadSoundRsp rsp;
          rsp.sId = "voice-" + head.fileMd5;
          payload = bareRecord(rsp);
          break;
        }
        default:
          // Other file types get the base URL as plain bytes.
          payload = platform::dataFromString(base);
          break;
      }
      return reader.send(reply(1, head.fileType, 0, head.seqNo, payload));
    }
    default:
      // An unknown command ends the connection with no reply.
      return false;
  }
}

/*
 * Receives log packages by HTTP POST and unwraps them in two cipher layers: the outer one under
 * the 16 bytes that lead the body, the inner one under a key chosen by the ST ticket found between
 * the layers. decode() checks the inner head against the middle block and, for type 1, splits the
 * log into length-prefixed zlib streams and then into lines. handle() records each accepted Upload
 * or counts a rejection and notifies changed_, which both waits watch.
 */
#include "devserver/OrvoLogServer.h"

#include <zlib.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {

constexpr uint32_t kMagic = 0x45238967;
constexpr size_t kInnerHeadLength = 33;
constexpr size_t kKeyLength = 16;
// A batch holds a few kilobytes of lines; more than this is not a batch of the error log.
constexpr size_t kMaxInflated = 1 << 20;

// Reads four bytes big-endian: {0x00, 0x00, 0x01, 0x02} gives 258.
uint32_t u32be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Inflates one whole zlib stream in 16 KiB steps and fails unless the stream ends and uses up all
// input; once output reaches kMaxInflated the loop stops with result still Z_OK, which also fails.
std::optional<std::string> inflateAll(const uint8_t* data, size_t length) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  std::string out;
  int result = Z_OK;
  while (result == Z_OK && out.size() < kMaxInflated) {
    size_t before = out.size();
    out.resize(before + 16384);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = 16384;
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
    // Z_BUF_ERROR means no progress was possible: input ran out before the stream end, so another
    // round would spin.
    if (result == Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  // The stream must end exactly where the batch does.
  if (result != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace

// The route sends every POST to kPath through handle().
OrvoLogServer::OrvoLogServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port),
      defaultKey_(platform::dataFromString(OrvoSdkSettings::defaultLogKey())) {
  route("POST", kPath, [this](const HttpRequest& request) { return handle(request); });
}

OrvoLogServer::~OrvoLogServer() {
  stop();
}

void OrvoLogServer::addTicketKey(const platform::Data& st, const platform::Data& sessionKey) {
  std::lock_guard lock(mutex_);
  ticketKeys_[st] = sessionKey;
}

void OrvoLogServer::setDefaultKey(const platform::Data& key) {
  std::lock_guard lock(mutex_);
  defaultKey_ = key;
}

void OrvoLogServer::setReplyStatus(int status) {
  std::lock_guard lock(mutex_);
  replyStatus_ = status;
}

std::vector<OrvoLogServer::Upload> OrvoLogServer::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

size_t OrvoLogServer::rejectedCount() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

bool OrvoLogServer::waitForUploads(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return uploads_.size() >= count; });
}

bool OrvoLogServer::waitForPosts(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return uploads_.size() + rejected_ >= count; });
}

// Middle block layout: uin (4 bytes, big-endian), appid (4), ST length (2, big-endian), the ST
// ticket, then the inner ciphertext; with an ST length of 0x0020 the inner ciphertext starts at
// byte 42.
std::optional<OrvoLogServer::Upload> OrvoLogServer::decode(platform::ByteView body, std::string* error) const {
  auto fail = [error](const char* why) -> std::optional<Upload> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (body.size() < kKeyLength) return fail("shorter than its key");
  auto middle = lumoDecryptData(body.subspan(kKeyLength), body.first(kKeyLength));
  if (!middle) return fail("outer layer does not decipher");
  if (middle->size() < 10) return fail("middle block cut short");

  Upload upload;
  upload.uin = u32be(middle->data());
  upload.appid = u32be(middle->data() + 4);
  size_t stLength = (size_t{(*middle)[8]} << 8) | (*middle)[9];
  if (middle->size() < 10 + stLength) return fail("ST ticket cut short");
  upload.st.assign(middle->begin() + 10, middle->begin() + 10 + static_cast<ptrdiff_t>(stLength));

  // mutex_ is held only for the key lookup; an empty ticket selects the default key, and any other
  // ticket must have been registered through addTicketKey.
  platform::Data key;
  {
    std::lock_guard lock(mutex_);
    if (stLength == 0) {
      key = defaultKey_;
    } else {
      auto found = ticketKeys_.find(upload.st);
      if (found == ticketKeys_.end()) return fail("unknown ST ticket");
      key = found->second;
    }
  }
  auto inner = lumoDecryptData(platform::ByteView(*middle).subspan(10 + stLength), key);
  if (!inner) return fail("inner layer does not decipher");
  if (inner->size() < kInnerHeadLength) return fail("inner head cut short");
  const uint8_t* p = inner->data();
  // The magic is read little-endian, unlike every other head field.
  uint32_t magic = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  if (magic != kMagic) return fail("bad magic number");
  upload.innerLength = u32be(p + 8);
  // The head's length field counts the whole deciphered inner block, head included.
  if (upload.innerLength != inner->size()) return fail("inner length does not match");
  if (u32be(p + 12) != upload.uin || u32be(p + 16) != upload.appid) return fail("inner uin or appid differs");
  upload.createTime = u32be(p + 20);
  upload.type = p[24];
  upload.log.assign(inner->begin() + kInnerHeadLength, inner->end());

  // A type 1 log is a run of records, each a 4-byte big-endian length then that many bytes of zlib
  // stream; 158 bytes laid out as 4+100+4+50 give two batches, and one record running past the end
  // fails the whole package.
  if (upload.type == 1) {
    size_t offset = 0;
    const platform::Data& log = upload.log;
    while (offset < log.size()) {
      if (log.size() - offset < 4) return fail("batch length cut short");
      size_t length = u32be(log.data() + offset);
      if (length > log.size() - offset - 4) return fail("batch cut short");
      auto text = inflateAll(log.data() + offset + 4, length);
      if (!text) return fail("batch does not inflate");
      size_t start = 0;
      // Splits on '\n' without keeping it: a trailing newline adds no empty line, but "a\n\nb"
      // yields "a", "" and "b".
      while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        upload.lines.push_back(text->substr(start, end - start));
        start = end + 1;
      }
      upload.batches.push_back(std::move(*text));
      offset += 4 + length;
    }
  }
  return upload;
}

HttpResponse OrvoLogServer::handle(const HttpRequest& request) {
  std::string error;
  // Decoded before mutex_ is taken, because decode() locks it itself for the key lookup.
  auto upload = decode(request.body, &error);
  std::lock_guard lock(mutex_);
  if (!upload) {
    ++rejected_;
    changed_.notify_all();
    return HttpResponse::text(400, error);
  }
  uploads_.push_back(std::move(*upload));
  changed_.notify_all();
  return HttpResponse::text(replyStatus_, "");
}

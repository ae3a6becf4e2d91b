/*
 * Takes statistics batches POSTed to kPath and undoes the RC4 keystream. For "rc4,gzip" it also
 * reads a 4-byte length prefix and gunzips the rest. It checks that the text is a JSON array of
 * objects and keeps each good batch. Replies carry either the SDK and app configs wrapped as
 * {"cfg": ...} or a raw body, ciphered with the same key. All state sits under mutex_, and
 * changed_ wakes both the test waits and handlers parked by holdReplies. decode() locks mutex_
 * itself, so handle() calls it before taking the lock.
 */
#include "devserver/MStatServer.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/Json.h"

namespace {

// Accepts only a gzip wrapper (window bits 15 + 16) and grows the output 16 KiB at a time. Once
// the output passes the limit, the loop stops before the stream's end, so the result is none.
// Input left over after the stream's end also gives none.
std::optional<platform::Data> gunzip(platform::ByteView input, size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  platform::Data out;
  int result = Z_OK;
  while (result == Z_OK && out.size() <= limit) {
    size_t before = out.size();
    out.resize(before + 16384);
    stream.next_out = out.data() + before;
    stream.avail_out = 16384;
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
    if (result == Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
  return out;
}

std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return platform::hexString(platform::ByteView(digest, length));
}

// The "m" digest is taken over the exact text that Json::write produces for the content.
platform::Value configEntry(const platform::Value& content, uint32_t version) {
  platform::Value entry = platform::Value::emptyDictionary();
  entry.set("c", content);
  entry.set("v", version);
  entry.set("m", md5Hex(platform::Json::write(content).value_or("")));
  return entry;
}

}  // namespace

MStatServer::MStatServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port) {
  route("POST", kPath, [this](const HttpRequest& request) { return handle(request); });
}

// Setting stopping_ and clearing hold_ lets any handler parked in handle() return before stop()
// runs.
MStatServer::~MStatServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    hold_ = false;
  }
  changed_.notify_all();
  stop();
}

// Runs the RC4 key schedule, then XORs the data with the keystream, so the same call both
// enciphers and deciphers. Key bytes repeat cyclically: a 5-byte key uses key[i % 5]. With an
// empty key the data passes through unchanged.
void MStatServer::cipher(platform::Data& data, const std::string& key) {
  std::array<uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  if (key.empty()) return;
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key.size()]));
    std::swap(s[i], s[j]);
  }
  uint8_t x = 0, y = 0;
  for (uint8_t& byte : data) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    byte ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

void MStatServer::setKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  key_ = key;
}

void MStatServer::setReplyStatus(int status) {
  std::lock_guard lock(mutex_);
  replyStatus_ = status;
}

void MStatServer::setSdkConfig(const platform::Value& content, uint32_t version) {
  std::lock_guard lock(mutex_);
  config_.set("1", configEntry(content, version));
}

void MStatServer::setAppConfig(const platform::Value& content, uint32_t version) {
  std::lock_guard lock(mutex_);
  config_.set("2", configEntry(content, version));
}

// Replaces any earlier raw reply. Until clearReply, the raw reply takes precedence over the
// configs.
void MStatServer::setRawReply(platform::Data body, std::string contentEncoding) {
  std::lock_guard lock(mutex_);
  rawReply_.emplace(std::move(body), std::move(contentEncoding));
}

void MStatServer::clearReply() {
  std::lock_guard lock(mutex_);
  config_ = platform::Value();
  rawReply_.reset();
}

// While hold is set, each request waits in handle() after it has been decoded and counted, before
// it is judged or answered.
void MStatServer::holdReplies(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  changed_.notify_all();
}

std::vector<MStatServer::Batch> MStatServer::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<platform::Value> MStatServer::events() const {
  std::lock_guard lock(mutex_);
  std::vector<platform::Value> all;
  for (const Batch& batch : batches_) all.insert(all.end(), batch.events.begin(), batch.events.end());
  return all;
}

size_t MStatServer::postCount() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

size_t MStatServer::rejectedCount() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

bool MStatServer::waitForBatches(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return batches_.size() >= count; });
}

bool MStatServer::waitForPosts(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return posts_ >= count; });
}

std::optional<MStatServer::Batch> MStatServer::decode(const HttpRequest& request, std::string* error) const {
  auto fail = [error](const std::string& why) -> std::optional<Batch> {
    if (error) *error = why;
    return std::nullopt;
  };
  Batch batch;
  batch.contentEncoding = request.header("content-encoding").value_or("");
  std::string encoding = batch.contentEncoding;
  std::transform(encoding.begin(), encoding.end(), encoding.begin(), [](unsigned char c) { return std::tolower(c); });
  // Accepts only "rc4" and "rc4,gzip", in any letter case and without spaces.
  if (encoding != "rc4" && encoding != "rc4,gzip") return fail("unknown Content-Encoding \"" + encoding + "\"");
  std::string key;
  {
    std::lock_guard lock(mutex_);
    key = key_;
  }
  batch.framed = request.body;
  // The whole body is deciphered before any framing is read, so the length prefix is enciphered
  // too.
  cipher(batch.framed, key);
  platform::Data text;
  if (encoding == "rc4,gzip") {
    batch.compressed = true;
    if (batch.framed.size() < 4) return fail("length cut short");
    const uint8_t* p = batch.framed.data();
    // The length is big-endian. Bytes 00 00 01 2C declare 300, and the inflated body must then be
    // exactly 300 bytes.
    batch.declaredLength = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    auto inflated = gunzip(platform::ByteView(batch.framed).subspan(4), kMaxInflated);
    if (!inflated) return fail("body does not inflate");
    if (inflated->size() != batch.declaredLength) return fail("declared length differs from the inflated body");
    text = std::move(*inflated);
  } else {
    text = batch.framed;
  }
  batch.text = platform::stringFromData(text);
  std::string parseError;
  auto parsed = platform::Json::parse(batch.text, &parseError);
  if (!parsed) return fail("not JSON: " + parseError);
  if (!parsed->isArray()) return fail("not a JSON array");
  // An empty array is accepted as a batch with no events. A single non-object event rejects the
  // whole batch.
  for (const platform::Value& event : parsed->array()) {
    if (!event.isDictionary()) return fail("an event is not a JSON object");
    batch.events.push_back(event);
  }
  return batch;
}

// Reads config_ without locking, so the caller must hold mutex_. A null config, from none being
// set or after clearReply, gives an empty body.
platform::Data MStatServer::replyBody() const {
  if (config_.isNull()) return {};
  platform::Value reply = platform::Value::emptyDictionary();
  reply.set("cfg", config_);
  return platform::dataFromString(platform::Json::write(reply).value_or("{}"));
}

HttpResponse MStatServer::handle(const HttpRequest& request) {
  std::string error;
  auto batch = decode(request, &error);
  std::unique_lock lock(mutex_);
  // Every request is counted here, rejected or not, before the hold wait, so waitForPosts can see
  // a request that is still held.
  ++posts_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !hold_ || stopping_; });
  if (!batch) {
    ++rejected_;
    changed_.notify_all();
    return HttpResponse::text(400, error);
  }
  // Under a forced status the batch is not kept and not counted as rejected.
  if (replyStatus_ != 200) {
    changed_.notify_all();
    return HttpResponse::text(replyStatus_, "statistics service failing on purpose");
  }
  batches_.push_back(std::move(*batch));
  changed_.notify_all();

  platform::Data body;
  std::string encoding = "rc4";
  if (rawReply_) {
    body = rawReply_->first;
    encoding = rawReply_->second;
  } else {
    body = replyBody();
  }
  std::string lowered = encoding;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  // The body is ciphered only when it is non-empty and its encoding contains "rc4" in any case.
  // With no config and no raw reply, the empty body still carries "rc4".
  if (!body.empty() && lowered.find("rc4") != std::string::npos) cipher(body, key_);
  HttpResponse response = HttpResponse::bytes(200, std::move(body), "json");
  // A raw reply given with an empty encoding is sent without a Content-Encoding header.
  if (!encoding.empty()) response.header("Content-Encoding", encoding);
  return response;
}

/*
 * Takes POSTs to kPath, inflates each zlib body into a form and parses it, then keeps each
 * accepted post. Rejected bodies are only counted. Posts, counts, the reply status and the
 * observer share one mutex. Each change wakes the condition variable that waitForPosts sleeps on.
 */
#include "devserver/KynStatServer.h"

#include <zlib.h>

#include <charconv>

KynStatServer::KynStatServer(std::string name, std::string host, uint16_t port)
    : HttpServer(std::move(name), std::move(host), port) {
  route("POST", kPath, [this](const HttpRequest& request) { return handle(request); });
}

KynStatServer::~KynStatServer() {
  stop();
}

void KynStatServer::setPostObserver(std::function<void(const Post&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void KynStatServer::setReplyStatus(int status) {
  std::lock_guard lock(mutex_);
  replyStatus_ = status;
}

std::vector<KynStatServer::Post> KynStatServer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

size_t KynStatServer::rejectedCount() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

bool KynStatServer::waitForPosts(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return posts_.size() >= count; });
}

// Splits on '&' and skips empty pieces, such as those from "a=1&&b=2" or a trailing '&'. A key
// without '=' gets an empty value, and a repeated key keeps its last value. Keys are used as
// written; only values are percent-decoded, and '+' is left as '+'.
std::optional<std::map<std::string, std::string>> KynStatServer::parseForm(const std::string& form) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start <= form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string::npos) end = form.size();
    std::string pair = form.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = pair.substr(0, eq);
      std::string raw = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
      std::string value;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
          value += raw[i];
          continue;
        }
        // An escape needs two characters after '%'. For "a%4", i is 1 and the size is 3; since 1 +
        // 2 >= 3, the whole form is rejected. "%41" decodes to 'A'.
        if (i + 2 >= raw.size()) return std::nullopt;
        int v = 0;
        auto r = std::from_chars(raw.data() + i + 1, raw.data() + i + 3, v, 16);
        if (r.ec != std::errc() || r.ptr != raw.data() + i + 3) return std::nullopt;
        value += static_cast<char>(v);
        i += 2;
      }
      fields[key] = value;
    }
    start = end + 1;
  }
  return fields;
}

std::optional<KynStatServer::Post> KynStatServer::decode(const platform::Data& body, std::string* error) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string form;
  stream.next_in = const_cast<Bytef*>(body.data());
  stream.avail_in = static_cast<uInt>(body.size());
  char buffer[16384];
  int rc = Z_OK;
  // Inflates 16 KiB at a time while inflate keeps answering Z_OK. Going past kMaxInflated turns
  // the result into an error. A buffer error with all input used means the stream was cut short.
  // Only Z_STREAM_END counts as a whole stream.
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    rc = inflate(&stream, Z_NO_FLUSH);
    form.append(buffer, sizeof(buffer) - stream.avail_out);
    if (form.size() > kMaxInflated) rc = Z_MEM_ERROR;
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  if (rc != Z_STREAM_END) {
    if (error) *error = "body is not one whole zlib stream";
    return std::nullopt;
  }
  auto fields = parseForm(form);
  // A form counts as statistics only when it has both a "key" and a "count" field.
  if (!fields || !fields->count("key") || !fields->count("count")) {
    if (error) *error = "not a statistics form";
    return std::nullopt;
  }
  Post post;
  post.body = body;
  post.form = std::move(form);
  post.fields = std::move(*fields);
  return post;
}

std::string KynStatServer::Post::field(int record, int number) const {
  // Record 3, field 7 is the form field named "3_7". A missing field gives an empty text.
  auto it = fields.find(std::to_string(record) + "_" + std::to_string(number));
  return it == fields.end() ? std::string() : it->second;
}

int KynStatServer::Post::count() const {
  auto it = fields.find("count");
  // A missing or non-numeric count gives 0.
  return it == fields.end() ? 0 : std::atoi(it->second.c_str());
}

HttpResponse KynStatServer::handle(const HttpRequest& request) {
  std::string error;
  // Decoding runs before the lock is taken. The observer then runs with the lock held, so it must
  // not call this server's locking methods such as posts(); the mutex is not recursive.
  auto post = decode(request.body, &error);
  std::lock_guard lock(mutex_);
  if (!post) {
    ++rejected_;
    changed_.notify_all();
    return HttpResponse::text(400, error);
  }
  post->contentType = request.header("content-type").value_or("");
  post->contentEncoding = request.header("content-encoding").value_or("");
  if (observer_) observer_(*post);
  posts_.push_back(std::move(*post));
  changed_.notify_all();
  // An accepted post gets the chosen status and an empty body.
  return HttpResponse::text(replyStatus_, "");
}

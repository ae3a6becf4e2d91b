/*
 * Works out where the app's home folder tree and its bundled resources live, keeping both in one
 * shared State guarded by its mutex. root() settles the home root once, in this order: a path
 * given to setRoot(), the default-root provider, the TWYN_SANDBOX variable, then ./sandbox. It
 * creates Documents, Library, Library/Caches and tmp under it, and every path accessor joins onto
 * that cached root. bundlePath() resolves separately and is not cached, and pathForResource()
 * checks names against it.
 */
#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

// An empty root or bundle means none has been set or resolved yet.
struct State {
  std::mutex mutex;
  std::string root;
  std::string bundle;
  std::function<std::string()> provider;
};

State& state() {
  static Immortal<State> s;
  return *s;
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

bool makeFolders(const std::string& root, std::string* error) {
  // The empty entry stands for the root itself, so it is created before its subfolders; the first
  // failure stops the loop.
  for (const char* sub : {"", "Documents", "Library", "Library/Caches", "tmp"}) {
    if (!FileManager::createDirectory(*sub ? join(root, sub) : root, true, error)) return false;
  }
  return true;
}

// Keeps a lone "/": "a//" becomes "a", while "/" stays "/".
std::string stripTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

bool Sandbox::setRoot(const std::string& root, std::string* error) {
  std::string r = stripTrailingSlash(root);
  // Folders are made before the lock is taken; on failure the previous root stays.
  if (!makeFolders(r, error)) return false;
  std::lock_guard lock(state().mutex);
  state().root = r;
  return true;
}

std::string Sandbox::root() {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (!s.root.empty()) return s.root;
  std::string r;
  if (s.provider) {
    auto provider = s.provider;
    // The provider runs unlocked, so it may call back into Sandbox; a root set by another thread
    // meanwhile wins after relocking.
    lock.unlock();
    r = provider();
    lock.lock();
    if (!s.root.empty()) return s.root;
  } else if (const char* env = std::getenv("TWYN_SANDBOX"); env && *env) {
    r = env;
  } else {
    r = "./sandbox";
  }
  r = stripTrailingSlash(r);
  std::string error;
  // A failure is only logged; the root is cached anyway.
  if (!makeFolders(r, &error)) TWYN_LOG_ERROR("sandbox folders not created: {}", error);
  s.root = r;
  return s.root;
}

std::string Sandbox::documentsPath() {
  return join(root(), "Documents");
}
std::string Sandbox::libraryPath() {
  return join(root(), "Library");
}
std::string Sandbox::cachesPath() {
  return join(root(), "Library/Caches");
}
std::string Sandbox::tmpPath() {
  return join(root(), "tmp");
}
std::string Sandbox::pathInHome(const std::string& relative) {
  return join(root(), relative);
}

std::string Sandbox::bundlePath() {
  std::lock_guard lock(state().mutex);
  if (!state().bundle.empty()) return state().bundle;
  // The variable is read again on every call.
  if (const char* env = std::getenv("TWYN_RESOURCES"); env && *env) return stripTrailingSlash(env);
  return "./resources";
}

void Sandbox::setBundlePath(const std::string& path) {
  std::lock_guard lock(state().mutex);
  state().bundle = stripTrailingSlash(path);
}

std::optional<std::string> Sandbox::pathForResource(const std::string& name, const std::string& type) {
  if (name.empty()) return std::nullopt;
  std::string file = type.empty() ? name : name + "." + type;
  // Refuse names that leave the bundle.
  if (file.front() == '/') return std::nullopt;
  size_t start = 0;
  // Using <= also checks the empty segment after a trailing slash. For "a/../b" the segment ".."
  // is refused, while "..x" passes the length check.
  while (start <= file.size()) {
    size_t end = file.find('/', start);
    if (end == std::string::npos) end = file.size();
    if (file.compare(start, end - start, "..") == 0 && end - start == 2) return std::nullopt;
    start = end + 1;
  }
  std::string path = join(bundlePath(), file);
  bool isDirectory = false;
  if (!FileManager::fileExists(path, &isDirectory) || isDirectory) return std::nullopt;
  return path;
}

void Sandbox::setDefaultRootProvider(std::function<std::string()> provider) {
  std::lock_guard lock(state().mutex);
  state().provider = std::move(provider);
}

// The provider is left in place.
void Sandbox::resetForTesting() {
  std::lock_guard lock(state().mutex);
  state().root.clear();
  state().bundle.clear();
}

}  // namespace platform

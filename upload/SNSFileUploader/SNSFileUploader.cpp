/*
 * Queues picture and voice uploads, writes the data it is given to files in its own folder, and
 * runs the queue one target at a time on the main loop. Each target needs an A2 ticket and then a
 * B2 ticket from the login service, then a reachability check, before the upload SDK is handed a
 * single record. The SDK's answers come through the KSUploadDelegate methods and are posted back
 * to the main loop, where currentTarget matches them by path against the front of the queue before
 * the delegate is told and the next target starts. phase_ gates every ticket answer and SDK
 * answer, so stale ones are ignored. A 40-second watchdog, pushed back by each step and each
 * progress report, fails the front target when it fires and records the path, so the SDK's late
 * report for it is dropped.
 */
#include "upload/SNSFileUploader/SNSFileUploader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "analytics/EVR.h"
#include "analytics/EVRAppMonitorStat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Utf8.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"
#include "upload/SNSFileUploader/TWUploadRecords.h"

namespace {

// A function-local static made on first call; sharedUploader fills it and resetForTesting empties
// it.
std::shared_ptr<SNSFileUploader>& fileUploaderShared() {
  static platform::Immortal<std::shared_ptr<SNSFileUploader>> shared;
  return *shared;
}

// Held apart from any instance, so setProgressObserver works before sharedUploader is ever called;
// resetForTesting sets it back to empty.
SNSFileUploader::ProgressObserver& fileUploaderObserver() {
  static platform::Immortal<SNSFileUploader::ProgressObserver> observer;
  return *observer;
}

// The logged-in uin as a number; 0 when nobody is logged in or it is not a number.
int64_t fileUploaderUin() {
  auto service = SNSLoginService::sharedService();
  if (!service || !service->uin()) return 0;
  const std::string& text = *service->uin();
  char* end = nullptr;
  // Base 10; the parse counts only if it reaches the terminator, so "12345" gives 12345 while
  // "12a" stops at 'a' and gives 0.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int64_t>(value) : 0;
}

// Text read from the wire, when it is valid UTF-8.
std::optional<std::string> fileUploaderUtf8(const std::string& bytes) {
  // Any difference from the sanitized form rejects the whole field rather than keeping a repaired
  // copy.
  if (platform::Utf8::sanitized(bytes) != bytes) return std::nullopt;
  return bytes;
}

// Reads an answer record from the SDK's bytes; false when they do not hold one.
template <typename Record>
bool fileUploaderReadRecord(Record& record, const uint8_t* bytes, uint32_t length) {
  try {
    tarn::BrioInputStream<tarn::BufferReader> in;
    // A null pointer is given zero length, so nothing is read through it.
    in.setBuffer(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
    // Any std::exception thrown while reading means the bytes do not hold a whole record, and it
    // becomes false.
    record.readFrom(in);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether the name is one the uploader gives its files: "<launch>-<index>.<jpg|amr|mp3>", the
// launch part a UUID as SNSUUID writes it.
bool fileUploaderOwnName(const std::string& name, std::string* launch) {
  constexpr size_t kUuidLength = 36;
  // The UUID part is 36 characters, followed by a dash and at least one more character; for
  // example, a name of exactly 37 characters fails here.
  if (name.size() < kUuidLength + 2 || name[kUuidLength] != '-') return false;
  for (size_t i = 0; i < kUuidLength; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Positions 8, 13, 18 and 23 must be dashes and the rest uppercase hex digits, so a lowercase
    // UUID is not one of the uploader's names.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  const size_t dot = name.rfind('.');
  // A dot right after the dash means an empty index, and the name is rejected.
  if (dot == std::string::npos || dot <= kUuidLength + 1) return false;
  // Everything between the dash and the dot must be a decimal digit, so "<uuid>--1.jpg" fails.
  for (size_t i = kUuidLength + 1; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  const std::string extension = name.substr(dot + 1);
  if (extension != "jpg" && extension != "amr" && extension != "mp3") return false;
  // launch is written only once every check has passed; for "<uuid>-12.jpg" it becomes the first
  // 36 characters.
  if (launch) *launch = name.substr(0, kUuidLength);
  return true;
}

}  // namespace

std::string SNSFileUploader::filesFolder() {
  return platform::Sandbox::documentsPath() + "/" + kFilesFolderName;
}

void SNSFileUploader::sweepFilesFolder() const {
  // The folder itself must be a folder: through a link the sweep could reach files elsewhere.
  const std::string folder = filesFolder();
  auto folderAttributes = platform::FileManager::attributesOfItem(folder);
  // A missing folder, when nothing has been written yet, ends the sweep quietly.
  if (!folderAttributes || folderAttributes->type != platform::FileAttributes::Type::Directory) return;
  auto names = platform::FileManager::contentsOfDirectory(folder);
  if (!names) return;
  for (const auto& name : *names) {
    std::string launch;
    // This launch's files are kept because they belong to uploads still queued; names the uploader
    // does not give are never touched.
    if (!fileUploaderOwnName(name, &launch) || launch == launchTag_) continue;
    // Only plain files the uploader wrote: a link (never followed) or a folder stays.
    const std::string path = folder + "/" + name;
    auto attributes = platform::FileManager::attributesOfItem(path);
    if (!attributes || attributes->type != platform::FileAttributes::Type::Regular) continue;
    // The result is not checked; a file left here keeps its old launch part, so the next
    // uploader's sweep takes it.
    platform::FileManager::removeItem(path);
  }
}

std::shared_ptr<SNSFileUploader> SNSFileUploader::sharedUploader() {
  auto& shared = fileUploaderShared();
  if (!shared) {
    shared.reset(new SNSFileUploader());
    // setUp runs only after the object is owned by the shared_ptr, because it calls
    // shared_from_this, which needs an existing owner.
    shared->setUp();
  }
  return shared;
}

void SNSFileUploader::setProgressObserver(ProgressObserver observer) {
  fileUploaderObserver() = std::move(observer);
}

// Static and independent of valid, so the observer sees cancelled targets too; with no observer
// set it does nothing.
void SNSFileUploader::observe(const Target& target, int64_t sent, int64_t total, bool finished, bool succeeded) {
  const auto& observer = fileUploaderObserver();
  if (!observer) return;
  Progress p;
  p.index = target.index;
  p.type = target.type;
  p.sent = sent;
  p.total = total;
  p.finished = finished;
  p.succeeded = succeeded;
  observer(p);
}

// Teardown order: observer, watchdog, SDK run, foreground observer, SDK receivers, then the slot.
// Once emptied, tasks holding weak pointers find nothing, and the next sharedUploader builds and
// sets up a fresh instance.
void SNSFileUploader::resetForTesting() {
  fileUploaderObserver() = nullptr;
  auto& shared = fileUploaderShared();
  if (!shared) return;
  shared->cancelDataTimer();
  shared->uploadManager_->cancel();
  shared->foregroundToken_.reset();
  KSUploadConfigManager::setLogDelegate(nullptr, 0);
  KSUploadConfigManager::setReportDelegate({});
  shared.reset();
}

// A new UUID for each instance keeps file names distinct between launches and lets the sweep tell
// this launch's files from older ones.
SNSFileUploader::SNSFileUploader() : launchTag_(SNSUUID::UUID()) {}

std::string SNSFileUploader::imagePathForIndex(int64_t index) const {
  return filePathForIndex(index, "jpg");
}

std::string SNSFileUploader::filePathForIndex(int64_t index, const std::string& extension) const {
  // For example, index 7 with "jpg" gives "<documents>/SNSFileUploader/<launch>-7.jpg".
  return filesFolder() + "/" + launchTag_ + "-" + std::to_string(index) + "." + extension;
}

// Queued targets are dropped without telling their delegates; the files they own are left for a
// later uploader's sweep.
SNSFileUploader::~SNSFileUploader() {
  foregroundToken_.reset();
  cancelDataTimer();
  mUploadList_.clear();
}

void SNSFileUploader::setUp() {
  // Files of earlier launches whose upload never ended (the app was killed) go before any of this
  // launch's is written.
  sweepFilesFolder();
  uploadManager_ = KSUploadManager::create();
  // The manager holds this object as its delegate, which is why setUp must follow creation of the
  // owning shared_ptr.
  uploadManager_->setUploaddelegate(shared_from_this());

  auto service = SNSLoginService::sharedService();
  AppBasicInfo basic;
  basic.xua = service ? service->xua() : std::string();
  basic.deviceInfo = SNSLoginService::deviceDescription();
  auto& config = KSUploadConfigManager::sharedInstance();
  config.setAppBasicInfo(&basic);
  AppUserInfo user;
  // The uin from fileUploaderUin is cast to 32 bits; it is 0 when nobody is logged in.
  user.CurUin = static_cast<uint32_t>(fileUploaderUin());
  config.setAppUserInfo(&user);

  // Every callback handed out below holds only a weak pointer, so none of them keeps the uploader
  // alive, and a late one after resetForTesting does nothing.
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  // Every line of the SDK reaches the uploader (level 3), which may be called on any thread.
  KSUploadConfigManager::setLogDelegate(
      [weak](int, const std::string& line) {
        if (auto self = weak.lock()) self->log(line);
      },
      3);
  // Reports arrive on request threads through uploadRes, which builds a stat and touches no
  // uploader state.
  KSUploadConfigManager::setReportDelegate(weak);

  // Returning to the foreground arms or pushes back the watchdog even when the queue is empty; the
  // timeout then finds no target and only stops the SDK.
  foregroundToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Application::kWillEnterForegroundNotification, platform::Value(),
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->updateDataTimer();
      });

  // One receiver per ticket, so that the login service's poll, which answers every callback a
  // waiting receiver has, never answers an A2 request with a B2 and the reverse.
  a2Receiver_ = std::make_shared<SNSLoginServiceDelegate>();
  a2Receiver_->serviceDidReceiveEncA2 = [weak](SNSLoginService&, const platform::Data& ticket) {
    if (auto self = weak.lock()) self->serviceDidReceiveEncA2(ticket);
  };
  a2Receiver_->serviceDidReceiveEncA2Error = [weak](SNSLoginService&) {
    if (auto self = weak.lock()) self->serviceDidReceiveEncA2Error();
  };
  b2Receiver_ = std::make_shared<SNSLoginServiceDelegate>();
  b2Receiver_->serviceDidReceiveB2 = [weak](SNSLoginService&, const platform::Data& ticket) {
    if (auto self = weak.lock()) self->serviceDidReceiveB2(ticket);
  };
  b2Receiver_->serviceDidReceiveB2Error = [weak](SNSLoginService&) {
    if (auto self = weak.lock()) self->serviceDidReceiveB2Error();
  };
}

// ---- queueing ----

int32_t SNSFileUploader::uploadImage(const std::shared_ptr<platform::Image>& image, int32_t useType,
                                     const std::string& desp,
                                     const std::shared_ptr<SNSFileUploaderDelegate>& delegate) {
  // The index is taken before the checks, so a rejected call still uses one up; the first call
  // returns 2, because mFileIndex_ starts at 1.
  const int32_t index = ++mFileIndex_;
  if (!image || !delegate) return -1;
  const std::string path = imagePathForIndex(index);
  auto jpeg = image->jpegData(kJpegQuality);
  if (!jpeg || !platform::FileManager::createDirectory(filesFolder()) ||
      !platform::FileManager::writeAtomically(path, *jpeg)) {
    // The delegate hears the failure on a later main-loop turn; the index is still returned and
    // nothing is queued.
    reportWriteFailure(index, delegate);
    return index;
  }
  uploadImageByPath(path, 1, index, useType, desp, delegate);
  // addTarget pushed the new target at the back; only files written here are marked for removal,
  // never a file a caller passes by path.
  mUploadList_.back().ownsFile = true;
  return index;
}

void SNSFileUploader::uploadImageByPath(const std::string& path, int32_t imageType, int64_t index, int32_t useType,
                                        const std::string& desp,
                                        const std::shared_ptr<SNSFileUploaderDelegate>& delegate) {
  (void)imageType;
  Target target;
  target.path = path;
  target.type = kTypePicture;
  target.index = index;
  target.useType = useType;
  target.desp = desp;
  target.delegate = delegate;
  addTarget(std::move(target));
}

int32_t SNSFileUploader::uploadAudio(const std::optional<platform::Data>& data, int32_t audioType, int32_t seconds,
                                     const std::shared_ptr<SNSFileUploaderDelegate>& delegate) {
  const int32_t index = ++mFileIndex_;
  if (!data || !delegate) return -1;
  // Any audio type other than the AMR format constant is written with the mp3 extension.
  const std::string extension = audioType == TWUploadSound::kFormatAmr ? "amr" : "mp3";
  const std::string path = filePathForIndex(index, extension);
  if (!platform::FileManager::createDirectory(filesFolder()) || !platform::FileManager::writeAtomically(path, *data)) {
    reportWriteFailure(index, delegate);
    return index;
  }
  uploadAudioByPath(path, audioType, seconds, index, delegate);
  mUploadList_.back().ownsFile = true;
  return index;
}

void SNSFileUploader::uploadAudioByPath(const std::string& path, int32_t audioType, int32_t seconds, int64_t index,
                                        const std::shared_ptr<SNSFileUploaderDelegate>& delegate) {
  // An empty path queues nothing, and the delegate is never told.
  if (path.empty()) return;
  Target target;
  target.path = path;
  target.type = kTypeVoice;
  target.index = index;
  target.audioType = audioType;
  target.seconds = seconds;
  target.delegate = delegate;
  addTarget(std::move(target));
}

void SNSFileUploader::reportWriteFailure(int64_t index, const std::shared_ptr<SNSFileUploaderDelegate>& delegate) {
  KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "upload file not written, index {}", index);
  // After the call has returned, so that the caller knows the index it is told about.
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  // The delegate is captured strongly, so it is told even if the caller has let go of it; the
  // uploader is captured weakly.
  platform::RunLoop::main()->post([weak, delegate, index] {
    auto self = weak.lock();
    if (!self || !delegate) return;
    delegate->failUpload(*self, SNSFileUploadError{kWriteFailedCode, kWriteFailedDomain}, index);
  });
}

void SNSFileUploader::addTarget(Target target) {
  mUploadList_.push_back(std::move(target));
  // Only the push that makes the queue non-empty schedules a start; later targets wait until
  // deleteFirstTarget chains into getEncryA2.
  if (mUploadList_.size() != 1) return;
  // Started on the next turn of the main loop: whatever the start tells the target's delegate (a
  // refused ticket, no network) comes after the caller's call has returned with the index.
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  platform::RunLoop::main()->post([weak] {
    auto self = weak.lock();
    // Checked again when the task runs, in case the queue was started or emptied in between.
    if (self && self->phase_ == Phase::Idle && !self->mUploadList_.empty()) self->getEncryA2();
  });
}

void SNSFileUploader::cancelTarget(int32_t index) {
  for (auto& t : mUploadList_) {
    // Only marks targets; each one stays queued and is still uploaded, while delegateForIndex now
    // skips it. Indexes are compared as 32-bit values.
    if (static_cast<int32_t>(t.index) == index) t.valid = false;
  }
}

// ---- tickets ----

void SNSFileUploader::getEncryA2() {
  // Each target start arms or pushes back the watchdog, so a ticket fetch that never answers also
  // times out.
  updateDataTimer();
  // The phase is set before asking, so an answer given during getEncA2WithDelegate itself passes
  // the phase check.
  phase_ = Phase::FetchingA2;
  auto service = SNSLoginService::sharedService();
  if (!service) {
    // No login service, no tickets: told after the caller's call has returned (it then knows the
    // index it is told about).
    std::weak_ptr<SNSFileUploader> weak = shared_from_this();
    platform::RunLoop::main()->post([weak] {
      if (auto self = weak.lock()) self->serviceDidReceiveEncA2Error();
    });
    return;
  }
  service->getEncA2WithDelegate(a2Receiver_);
}

void SNSFileUploader::serviceDidReceiveEncA2(const platform::Data& ticket) {
  // Answers that come in any other phase, such as a late one after a timeout, are dropped.
  if (phase_ != Phase::FetchingA2) return;
  // An empty ticket is handled as a refusal.
  if (ticket.empty()) {
    serviceDidReceiveEncA2Error();
    return;
  }
  mEncryA2_ = ticket;
  phase_ = Phase::FetchingB2;
  auto service = SNSLoginService::sharedService();
  if (!service) {
    serviceDidReceiveB2Error();
    return;
  }
  service->getB2WithDelegate(b2Receiver_);
}

void SNSFileUploader::serviceDidReceiveEncA2Error() {
  if (phase_ != Phase::FetchingA2) return;
  // A ticket failure fails only the front target; deleteFirstTarget then starts the next one with
  // a fresh ticket fetch.
  failFirstTarget(std::nullopt);
}

void SNSFileUploader::serviceDidReceiveB2(const platform::Data& ticket) {
  if (phase_ != Phase::FetchingB2) return;
  if (ticket.empty()) {
    serviceDidReceiveB2Error();
    return;
  }
  mB2_ = ticket;
  // uploadFile moves the phase to Uploading, so a repeated B2 answer is dropped.
  uploadFile();
}

void SNSFileUploader::serviceDidReceiveB2Error() {
  if (phase_ != Phase::FetchingB2) return;
  failFirstTarget(std::nullopt);
}

// ---- uploading ----

void SNSFileUploader::uploadFile() {
  if (mUploadList_.empty()) {
    phase_ = Phase::Idle;
    return;
  }
  const Target& target = mUploadList_.front();
  auto probe = platform::Reachability::reachabilityWithHostName(kReachabilityProbeHost);
  // Checked for every target. With no network the watchdog stops and the front target fails with
  // no error; the next target, if any, is tried at once and re-arms the watchdog.
  if (probe->currentReachabilityStatus() == platform::Reachability::Status::NotReachable) {
    cancelDataTimer();
    TWYN_LOG_INFO("{}", kNoNetworkText);
    failFirstTarget(std::nullopt);
    return;
  }
  phase_ = Phase::Uploading;
  // The SDK is stopped, its file list emptied and reset before the single new record is set, so it
  // runs only this target.
  uploadManager_->cancel();
  // Cleared for each file, so the watchdog can tell whether this particular file has been
  // answered.
  sdkAnswered_ = false;
  std::shared_ptr<KSUploadPacket> record;
  if (target.type == kTypeVoice) {
    auto sound = std::make_shared<TWUploadSound>();
    sound->iSecondUp = target.seconds;
    sound->eFormat = target.audioType;
    sound->fileFmt = 2;
    record = sound;
  } else {
    auto photo = std::make_shared<TWUploadPhoto>();
    photo->sPicTitle = "test";
    photo->sPicDesc = target.desp;
    photo->eFileType = 0;
    photo->ePicUseType = target.useType;
    photo->fileFmt = 0;
    record = photo;
  }
  record->setFilePath(target.path);
  // Uses the current login's uin and the tickets from the fetch that just finished for this
  // target.
  record->uin = fileUploaderUin();
  record->a2 = mEncryA2_;
  record->b2 = mB2_;
  uploadManager_->setFiles({});
  uploadManager_->reset();
  uploadManager_->setFiles({record});
  uploadManager_->start();
}

const SNSFileUploader::Target* SNSFileUploader::currentTarget(const std::string& path) const {
  // Matching both phase and path means answers for a file no longer at the front, or ones arriving
  // while the next target's tickets are being fetched, get null and are ignored.
  if (phase_ != Phase::Uploading || mUploadList_.empty() || mUploadList_.front().path != path) return nullptr;
  return &mUploadList_.front();
}

// The fraction is ignored; progress is taken in bytes from ksUploadRecvTotal.
bool SNSFileUploader::ksUploadProgress(const std::string& path, float progress) {
  (void)path, (void)progress;
  return true;
}

bool SNSFileUploader::ksUploadRecvTotal(const std::string& path, int64_t recv, int64_t total) {
  const Target* target = currentTarget(path);
  if (!target) return true;
  // Each byte report pushes the watchdog back, so it fires only after 40 seconds without any
  // report.
  updateDataTimer();
  // For example, recv 512 of total 2048 gives 0.25; a total of 0 gives 0.
  const float progress = total > 0 ? static_cast<float>(recv) / static_cast<float>(total) : 0.0f;
  TWYN_LOG_DEBUG("{:f}", progress);
  observe(*target, recv, total, false, false);
  tellProgress(target->index, progress, target->type);
  return true;
}

bool SNSFileUploader::takeAbandoned(const std::string& path) {
  // Removes a single entry, so a path abandoned twice drops two answers.
  auto it = std::find(abandoned_.begin(), abandoned_.end(), path);
  if (it == abandoned_.end()) return false;
  abandoned_.erase(it);
  return true;
}

bool SNSFileUploader::ksUploadSucess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data) {
  // The SDK's answer for a file given up on: no cancel report follows it.
  if (takeAbandoned(path)) return true;
  // Marked before posting, so a watchdog that fires while this answer waits on the main loop does
  // not add the path to abandoned_; handleSuccess then finds another front target and drops the
  // answer.
  if (currentTarget(path)) sdkAnswered_ = true;
  // Behind whatever the main loop already holds (a last progress report goes first).
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  platform::RunLoop::main()->post([weak, path, data] {
    if (auto self = weak.lock()) self->handleSuccess(path, data);
  });
  return true;
}

bool SNSFileUploader::ksUploadFail(const std::string& path, const KSUploadError& error) {
  // The SDK's answer (a cancel report or another) for a file the uploader gave up itself: not
  // about the current target.
  if (takeAbandoned(path)) return true;
  if (currentTarget(path)) sdkAnswered_ = true;
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  // The SDK's error is copied into the uploader's own type before crossing to the main loop.
  const SNSFileUploadError told{error.code, error.domain};
  platform::RunLoop::main()->post([weak, path, told] {
    if (auto self = weak.lock()) self->handleFailure(path, told);
  });
  return true;
}

void SNSFileUploader::handleSuccess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data) {
  const Target* target = currentTarget(path);
  if (!target) return;
  std::shared_ptr<THUploadInfoResp> result;
  // Only an extended answer carries a body; any other kind, an unknown file type or unreadable
  // bytes leave result null, and the delegate still hears success.
  if (auto ex = std::dynamic_pointer_cast<KSUploadExResp>(data)) {
    const auto length = static_cast<uint32_t>(ex->rspData.size());
    if (data->fileType == TWUploadPhoto::kFileType) {
      result = brioImageDecodeBody(ex->rspData.data(), length);
    } else if (data->fileType == TWUploadSound::kFileType) {
      result = brioSoundDecodeBody(ex->rspData.data(), length);
    }
  }
  observe(*target, 0, 0, true, true);
  // The delegate is told before deleteFirstTarget, because delegateForIndex searches the queue and
  // would not find a target that had already been popped.
  tellSuccess(target->index, result, target->type);
  deleteFirstTarget();
}

void SNSFileUploader::handleFailure(const std::string& path, const std::optional<SNSFileUploadError>& error) {
  const Target* target = currentTarget(path);
  if (!target) return;
  // The watchdog stops on failure; deleteFirstTarget re-arms it through getEncryA2 if targets
  // remain.
  cancelDataTimer();
  observe(*target, 0, 0, true, false);
  tellFailure(target->index, error);
  deleteFirstTarget();
}

void SNSFileUploader::failFirstTarget(const std::optional<SNSFileUploadError>& error) {
  if (mUploadList_.empty()) {
    phase_ = Phase::Idle;
    return;
  }
  observe(mUploadList_.front(), 0, 0, true, false);
  tellFailure(mUploadList_.front().index, error);
  deleteFirstTarget();
}

void SNSFileUploader::deleteFirstTarget() {
  if (!mUploadList_.empty()) {
    // Only files the uploader wrote are removed, whatever the outcome; a caller's own file stays.
    if (mUploadList_.front().ownsFile) platform::FileManager::removeItem(mUploadList_.front().path);
    mUploadList_.pop_front();
  }
  if (!mUploadList_.empty()) {
    // Tickets are fetched again for every target, starting at once.
    getEncryA2();
  } else {
    phase_ = Phase::Idle;
    cancelDataTimer();
  }
}

// ---- telling the targets' delegates ----

std::shared_ptr<SNSFileUploaderDelegate> SNSFileUploader::delegateForIndex(int64_t index) const {
  for (const auto& t : mUploadList_) {
    // The first valid target in queue order with the same low 32 bits of index supplies the
    // delegate.
    if (static_cast<int32_t>(t.index) == static_cast<int32_t>(index) && t.valid) return t.delegate;
  }
  return nullptr;
}

void SNSFileUploader::tellProgress(int64_t index, float progress, int32_t type) {
  if (auto d = delegateForIndex(index)) d->uploadProgress(*this, progress, type, index);
}

void SNSFileUploader::tellSuccess(int64_t index, const std::shared_ptr<THUploadInfoResp>& result, int32_t type) {
  if (auto d = delegateForIndex(index)) d->successUpload(*this, result, type, index);
}

void SNSFileUploader::tellFailure(int64_t index, const std::optional<SNSFileUploadError>& error) {
  if (auto d = delegateForIndex(index)) d->failUpload(*this, error, index);
}

// ---- watchdog ----

void SNSFileUploader::updateDataTimer() {
  // A live timer is moved to now plus 40 seconds instead of being made again.
  if (dataTimer_ && dataTimer_->isValid()) {
    dataTimer_->setFireDate(platform::Clock::now() + platform::seconds(kWatchdogSeconds));
    return;
  }
  std::weak_ptr<SNSFileUploader> weak = shared_from_this();
  dataTimer_ = platform::Timer::scheduledSeconds(
      kWatchdogSeconds, false,
      [weak] {
        if (auto self = weak.lock()) self->dataInteractTimeOut();
      },
      platform::RunLoop::main());
}

void SNSFileUploader::cancelDataTimer() {
  if (dataTimer_) dataTimer_->invalidate();
  dataTimer_.reset();
}

bool SNSFileUploader::watchdogRunning() const {
  return dataTimer_ && dataTimer_->isValid();
}

void SNSFileUploader::dataInteractTimeOut() {
  // The fired timer is dropped, so updateDataTimer, reached through deleteFirstTarget, makes a new
  // one.
  dataTimer_.reset();
  // Taken before cancel: only an upload that was in progress can leave a late SDK report.
  const bool running = phase_ == Phase::Uploading && !mUploadList_.empty();
  uploadManager_->cancel();
  uploadManager_->setFiles({});
  // With an empty queue, for example after a foreground refresh while idle, the SDK is stopped and
  // nobody is told.
  if (mUploadList_.empty()) return;
  const std::string path = mUploadList_.front().path;
  // The SDK reports the file it was running as cancelled later on: that report is dropped. A file
  // it has answered already gets no such report.
  if (running && !sdkAnswered_) abandoned_.push_back(path);
  // The front is told before deleteFirstTarget pops it, so its delegate can still be found.
  const Target& target = mUploadList_.front();
  observe(target, 0, 0, true, false);
  // The watchdog's failure carries kTimeoutCode, which is -4.
  tellFailure(target.index, SNSFileUploadError{kTimeoutCode, kTimeoutDomain});
  deleteFirstTarget();
}

// ---- debug environment, logs and reports ----

void SNSFileUploader::enableDebugEnv() {
  THSetArgDebug::shareSetArg()->setCurrentUploadDevelopment(1);
  ConfigIpRecord server;
  server.ip = kDebugUploadServerAddress;
  server.carrierType = KSUploadUtil::carrierType();
  const std::vector<ConfigIpRecord> list{server};
  auto& config = KSUploadConfigManager::sharedInstance();
  config.setUploadPorts({kDebugUploadPort});
  // The same single-entry list is passed as both arguments, for the optimum and the backup servers
  // alike.
  config.setOptimumIp(&list, &list);
  config.setBackupIp(&list, &list);
  config.setPhotoUrl(kDebugUploadServerAddress, kDebugUploadServerAddress);
}

void SNSFileUploader::log(const std::string& message) {
  // Level 3 under the tag "KSUploadSDK", with no file or line; it may be called on SDK threads.
  KynLogger::instance()->logMessage(3, "KSUploadSDK", "", 0, message);
}

std::shared_ptr<EVRAppMonitorStat> SNSFileUploader::monitorStatForReport(const KSUploadRepInfo& info) {
  auto stat = std::make_shared<EVRAppMonitorStat>();
  stat->setInterface(std::string(kMonitorInterface));
  // An absent error code counts as 0, a success; any nonzero code gives result type 1 and is
  // passed on as is.
  const int32_t code = info.errCode.value_or(0);
  stat->setResultType(code != 0 ? 1 : 0);
  stat->setReturnCode(code);
  // Milliseconds, truncated; a negative or unusable time counts as 0.
  const double cost = info.costTime;
  uint64_t ms = 0;
  // For example, 12.9 gives 12, while -3 or NaN gives 0; values past the uint64 range are clamped
  // to its maximum instead of cast.
  if (std::isfinite(cost) && cost > 0) {
    ms = cost >= static_cast<double>(std::numeric_limits<uint64_t>::max()) ? std::numeric_limits<uint64_t>::max()
                                                                           : static_cast<uint64_t>(cost);
  }
  stat->setConsumedMilliseconds(ms);
  return stat;
}

void SNSFileUploader::uploadRes(const KSUpIpInfo* ip, const KSUploadPacket& packet, const KSUploadRepInfo& info) {
  (void)ip, (void)packet;
  // Runs on request threads; ip and packet are unused and only the report info feeds the stat.
  EVR::reportAppMonitorStat(monitorStatForReport(info));
}

// ---- answers ----

std::shared_ptr<THUploadPicInfoResp> SNSFileUploader::brioImageDecodeBody(const uint8_t* bytes, uint32_t length) {
  TWU::TWUploadPicRsp answer;
  if (!fileUploaderReadRecord(answer, bytes, length)) return nullptr;
  auto result = std::make_shared<THUploadPicInfoResp>();
  auto url = fileUploaderUtf8(answer.sUrl);
  // The URL is kept only when it is valid UTF-8 and non-empty; the thumbnail URL is the URL with
  // "100" appended, so ".../a" becomes ".../a100".
  if (url && !url->empty()) {
    result->sUrl = *url;
    result->sThumbnailUrl = *url + "100";
  }
  // Fields that are not valid UTF-8 stay absent rather than being repaired.
  result->sPhotoId = fileUploaderUtf8(answer.sPhotoId);
  result->sAlbumId = fileUploaderUtf8(answer.sAlbumId);
  result->sName = fileUploaderUtf8(answer.sName);
  result->iWidth = answer.iWidth;
  result->iHeight = answer.iHeight;
  result->iUploadTs = answer.iUploadTs;
  result->ePicType = answer.ePicType;
  return result;
}

std::shared_ptr<THUploadSoundInfoResp> SNSFileUploader::brioSoundDecodeBody(const uint8_t* bytes, uint32_t length) {
  TWU::TWUploadSoundRsp answer;
  // Unreadable bytes give null, and the delegate then hears success with a null result.
  if (!fileUploaderReadRecord(answer, bytes, length)) return nullptr;
  auto result = std::make_shared<THUploadSoundInfoResp>();
  result->sId = fileUploaderUtf8(answer.sId);
  return result;
}

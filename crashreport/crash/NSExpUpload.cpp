/*
 * Maps a crash record to and from the exceptionupload::ExceptionUpload wire struct and stores it
 * through that struct's stream write and read. createUVOModel copies present texts and parts and
 * leaves the rest at the struct's own values. initWithUVOModel replaces every field and always
 * builds new parts and present lists. encodeData and setEncodeData carry the struct through
 * analyticstarn output and input streams.
 */
#include "crashreport/crash/NSExpUpload.h"

#include "crashreport/crash/CrashWireText.h"

void NSExpUpload::createUVOModel(exceptionupload::ExceptionUpload& model) const {
  model.cashTime = cashTime;
  // An absent text leaves the model's string as it was.
  auto copy = [](const Text& from, std::string& to) {
    if (from) to = *from;
  };
  copy(exceptionType, model.exceptionType);
  copy(excepitonAddress, model.excepitonAddress);
  copy(hash, model.hash);
  copy(threadName, model.threadName);
  copy(callStack, model.callStack);
  copy(causedBy, model.causedBy);
  copy(memo, model.memo);
  copy(appArch, model.appArch);
  copy(appName, model.appName);
  copy(appUUID, model.appUUID);
  copy(crashType, model.crashType);
  if (runInfo) runInfo->createUVOModel(model.runInfo);
  if (contactInfo) contactInfo->createUVOModel(model.contactInfo);
  if (mobileInfo) mobileInfo->createUVOModel(model.mobileInfo);
  if (attachmentList) {
    for (const auto& attachment : *attachmentList) {
      exceptionupload::Attachment wire;
      // A null attachment still adds a default wire entry, so the list keeps its length and order.
      if (attachment) attachment->createUVOModel(wire);
      model.attachmentList.push_back(std::move(wire));
    }
  }
  if (appInfoList) {
    for (const auto& info : *appInfoList) {
      exceptionupload::AppInfo wire;
      if (info) info->createUVOModel(wire);
      model.appInfoList.push_back(std::move(wire));
    }
  }
  // count is widened for the wire field. initWithUVOModel narrows it back with
  // static_cast<int32_t>, so a wire value beyond that range does not come back as sent.
  model.count = static_cast<int64_t>(count);
  // spareText is always sent empty.
  model.spareText.clear();
}

void NSExpUpload::initWithUVOModel(const exceptionupload::ExceptionUpload& model) {
  cashTime = model.cashTime;
  // Each text goes through fromWire: it is cut at its first zero byte and is absent when not valid
  // UTF-8.
  exceptionType = CrashWireText::fromWire(model.exceptionType);
  excepitonAddress = CrashWireText::fromWire(model.excepitonAddress);
  hash = CrashWireText::fromWire(model.hash);
  threadName = CrashWireText::fromWire(model.threadName);
  callStack = CrashWireText::fromWire(model.callStack);
  causedBy = CrashWireText::fromWire(model.causedBy);
  memo = CrashWireText::fromWire(model.memo);
  appArch = CrashWireText::fromWire(model.appArch);
  appName = CrashWireText::fromWire(model.appName);
  appUUID = CrashWireText::fromWire(model.appUUID);
  crashType = CrashWireText::fromWire(model.crashType);
  // The parts are always created anew, so after reading, runInfo, contactInfo and mobileInfo are
  // never null. The contact and device "unknown" defaults are overwritten by the wire values.
  runInfo = std::make_shared<NSRunInfo>();
  runInfo->initWithUVOModel(model.runInfo);
  contactInfo = std::make_shared<NSContactInfo>();
  contactInfo->initWithUVOModel(model.contactInfo);
  mobileInfo = std::make_shared<NSMobileInfo>();
  mobileInfo->initWithUVOModel(model.mobileInfo);
  // emplace makes the list present and empty even when the wire list has no entries, so a record
  // with no list comes back with an empty one.
  attachmentList.emplace();
  for (const auto& wire : model.attachmentList) {
    auto attachment = std::make_shared<NSExpAttachment>();
    attachment->initWithUVOModel(wire);
    attachmentList->push_back(attachment);
  }
  appInfoList.emplace();
  for (const auto& wire : model.appInfoList) {
    auto info = std::make_shared<NSAppInfo>();
    info->initWithUVOModel(wire);
    appInfoList->push_back(info);
  }
  count = static_cast<int32_t>(model.count);
}

std::optional<platform::Data> NSExpUpload::encodeData() const {
  exceptionupload::ExceptionUpload model;
  createUVOModel(model);
  analyticstarn::OutputStream out;
  model.writeTo(out);
  // The stream's bytes are copied out; this path never returns none.
  return platform::Data(out.buffer(), out.buffer() + out.length());
}

bool NSExpUpload::setEncodeData(platform::ByteView data) {
  exceptionupload::ExceptionUpload model;
  analyticstarn::InputStream in(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()));
  model.readFrom(in);
  // Whenever readFrom returns, the whole model replaces every field and true is returned.
  initWithUVOModel(model);
  return true;
}

std::shared_ptr<NSExpAttachment> NSExpUpload::attachmentNamed(const std::string& name) const {
  if (!attachmentList) return nullptr;
  for (const auto& attachment : *attachmentList)
    if (attachment && attachment->fileName == name) return attachment;
  return nullptr;
}

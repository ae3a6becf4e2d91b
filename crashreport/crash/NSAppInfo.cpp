/*
 * Maps one image entry between the wire model and the compact form. A text that is absent leaves
 * its model field as it was. Reading back runs each text through fromWire. The compact form writes
 * name, UUID and architecture in that order, and decode reads them in the same order.
 */
#include "crashreport/crash/NSAppInfo.h"

#include "crashreport/crash/CrashWireText.h"

void NSAppInfo::createUVOModel(exceptionupload::AppInfo& model) const {
  if (processName) model.processName = *processName;
  if (cpuArchVersion) model.cpuArchVersion = *cpuArchVersion;
  if (processUUID) model.processUUID = *processUUID;
}

void NSAppInfo::initWithUVOModel(const exceptionupload::AppInfo& model) {
  processName = CrashWireText::fromWire(model.processName);
  cpuArchVersion = CrashWireText::fromWire(model.cpuArchVersion);
  processUUID = CrashWireText::fromWire(model.processUUID);
}

platform::Data NSAppInfo::encode() const {
  platform::Data out;
  CrashWireText::appendShort(out, processName);
  CrashWireText::appendShort(out, processUUID);
  CrashWireText::appendShort(out, cpuArchVersion);
  return out;
}

bool NSAppInfo::decode(platform::ByteView bytes) {
  size_t offset = 0;
  // The && chain stops at the first text that does not fit. The fields read before it are already
  // replaced, and the rest keep their values.
  return CrashWireText::readShort(bytes, offset, processName) && CrashWireText::readShort(bytes, offset, processUUID) &&
         CrashWireText::readShort(bytes, offset, cpuArchVersion);
}

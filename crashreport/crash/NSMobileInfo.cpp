/*
 * Maps the two device texts between the wire model, read back through fromWire, and a compact form
 * of two length-prefixed texts, symbol first.
 */
#include "crashreport/crash/NSMobileInfo.h"

#include "crashreport/crash/CrashWireText.h"

void NSMobileInfo::createUVOModel(exceptionupload::MobileDetail& model) const {
  if (symbol) model.symbol = *symbol;
  if (other) model.other = *other;
}

void NSMobileInfo::initWithUVOModel(const exceptionupload::MobileDetail& model) {
  symbol = CrashWireText::fromWire(model.symbol);
  other = CrashWireText::fromWire(model.other);
}

platform::Data NSMobileInfo::encode() const {
  platform::Data out;
  CrashWireText::appendShort(out, symbol);
  CrashWireText::appendShort(out, other);
  return out;
}

bool NSMobileInfo::decode(platform::ByteView bytes) {
  size_t offset = 0;
  // Returns false at the first text that does not fit, possibly after symbol was already replaced.
  return CrashWireText::readShort(bytes, offset, symbol) && CrashWireText::readShort(bytes, offset, other);
}

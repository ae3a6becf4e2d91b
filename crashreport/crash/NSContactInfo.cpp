/*
 * Maps the six contact texts between the wire model and a compact form of six length-prefixed
 * texts, in declaration order. An absent text is skipped when filling the model and written as
 * length 0 in the compact form.
 */
#include "crashreport/crash/NSContactInfo.h"

#include "crashreport/crash/CrashWireText.h"

void NSContactInfo::createUVOModel(exceptionupload::ContactInfo& model) const {
  if (all) model.all = *all;
  if (tel) model.tel = *tel;
  if (xua) model.xua = *xua;
  if (email) model.email = *email;
  if (comment) model.comment = *comment;
  if (other) model.other = *other;
}

// Every field is replaced, so the "unknown" defaults do not survive reading. A wire value that is
// not valid UTF-8 leaves its field absent.
void NSContactInfo::initWithUVOModel(const exceptionupload::ContactInfo& model) {
  all = CrashWireText::fromWire(model.all);
  tel = CrashWireText::fromWire(model.tel);
  xua = CrashWireText::fromWire(model.xua);
  email = CrashWireText::fromWire(model.email);
  comment = CrashWireText::fromWire(model.comment);
  other = CrashWireText::fromWire(model.other);
}

platform::Data NSContactInfo::encode() const {
  platform::Data out;
  for (const auto* text : {&all, &tel, &xua, &email, &comment, &other}) CrashWireText::appendShort(out, *text);
  return out;
}

bool NSContactInfo::decode(platform::ByteView bytes) {
  size_t offset = 0;
  // The first text that does not fit ends decoding with false, after the earlier fields were
  // already overwritten.
  for (auto* text : {&all, &tel, &xua, &email, &comment, &other})
    if (!CrashWireText::readShort(bytes, offset, *text)) return false;
  return true;
}

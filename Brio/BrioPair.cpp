/*
 * Parses the element-description text of a container field into a tree of descriptions, and names
 * such descriptions as text. analyzeExtStr recurses once for each nested part, and each call
 * consumes at least one character, so pairFromExtStr's 128-character limit also bounds the depth
 * of that recursion.
 */
#include "Brio/BrioPair.h"

#include "Brio/BrioClass.h"
#include "Brio/BrioError.h"

// Prefers the class name, then "BrioPair" for a container, then "(null)" when the description
// holds neither, as for the default key of an array pair.
std::string BrioDescription::className() const {
  if (class_) return class_->name();
  if (pair_) return "BrioPair";
  return "(null)";
}

std::string BrioPair::description() const {
  std::string text(1, '<');
  text.append(key_.className()).append(", ").append(value_.className()).append(">");
  return text;
}

BrioDescription BrioPair::analyzeExtStr(std::string_view ext) {
  if (ext.empty()) throw BrioError("0");
  // The first letter picks the form, and the rest is parsed recursively.
  switch (ext[0]) {
    case 'M': {
      if (ext.size() < 3 || !isdigit(static_cast<unsigned char>(ext[1])) ||
          !isdigit(static_cast<unsigned char>(ext[2]))) {
        throw BrioError("ext key length");
      }
      // Two decimal digits give the length of the key text. For "M09ONSStringONSData", n is 9, so
      // the key is "ONSString" and the value is "ONSData": a dictionary description with key class
      // NSString and value class NSData.
      size_t n = static_cast<size_t>((ext[1] - '0') * 10 + (ext[2] - '0'));
      // A length running past the end is refused here, because substr would otherwise quietly
      // shorten the key.
      if (ext.size() < 3 + n) throw BrioError("ext key length");
      BrioDescription key = analyzeExtStr(ext.substr(3, n));
      BrioDescription value = analyzeExtStr(ext.substr(3 + n));
      // pairWithValue takes the value first, so the order here is value, then key.
      return BrioPair::pairWithValue(std::move(value), std::move(key));
    }
    case 'O':
      return BrioDescription(BrioClass::named(ext.substr(1)));
    case 'V':
      return BrioPair::pairWithValue(analyzeExtStr(ext.substr(1)));
    default:
      throw BrioError("0");
  }
}

std::shared_ptr<BrioPair> BrioPair::pairFromExtStr(std::string_view ext) {
  if (ext.size() >= 128) throw BrioError("[str length] < 128");
  BrioDescription description = analyzeExtStr(ext);
  // A bare "O" class description is not a container, so it is refused here.
  if (!description.pairValue()) throw BrioError("[pair isKindOfClass:[BrioPair class]]");
  return description.pairValue();
}

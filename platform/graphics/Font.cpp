/*
 * Each metric fetches the full metrics from FontEngine and keeps one field, resolving the face
 * anew on every call.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/FontEngine.h"

namespace platform {

double Font::ascender() const {
  return FontEngine::metrics(*this).ascender;
}
double Font::descender() const {
  return FontEngine::metrics(*this).descender;
}
double Font::lineHeight() const {
  return FontEngine::metrics(*this).lineHeight;
}

}  // namespace platform

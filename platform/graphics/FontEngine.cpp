/*
 * Resolves fonts to FreeType faces loaded lazily from the font directory, then measures and
 * outlines text with them, or with fixed per-character advances in deterministic mode. One
 * never-destroyed Engine holds the library, the faces, which files were tried and a glyph cache,
 * and public methods take its mutex before touching faces. Each character goes through
 * resolveLocked (font name to primary face), then placeLocked (the primary face or the WenQuanYi
 * fallback), then glyphLocked (a cached outline and advance in font units). The result is scaled
 * by point size over units per em.
 */
#include "platform/graphics/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

enum FaceId { kWqy = 0, kDejaVu = 1, kDejaVuBold = 2, kFaceCount = 3 };

struct FaceFile {
  const char* relativePath;
  // Face index within the file, which matters for a collection such as the .ttc file.
  long index;
};
constexpr FaceFile kFaceFiles[kFaceCount] = {
    {"wqy/wqy-microhei.ttc", 0},
    {"dejavu/DejaVuSans.ttf", 0},
    {"dejavu/DejaVuSans-Bold.ttf", 0},
};

struct Glyph {
  Path outline;  // font units, y up
  // Horizontal advance in font units, widened by the emboldening strength when emboldened.
  double advance = 0;
};

struct Resolved {
  FT_Face primary = nullptr;
  int primaryId = kWqy;
  bool bold = false;             // the font asks for a bold face
  bool primaryEmbolden = false;  // the primary face is a regular face standing in for a bold one
};

struct Engine {
  std::mutex mutex;
  // Read without the mutex, so switching modes takes no lock; pathForString reads it once per
  // string.
  std::atomic<bool> deterministic{false};
  FT_Library library = nullptr;
  // Set when FreeType fails to start and never cleared, so later lookups give no face without
  // retrying.
  bool libraryFailed = false;
  FT_Face faces[kFaceCount] = {};
  // Marks a face id as looked up, so a missing file is attempted once, not on every call, until
  // reset.
  bool tried[kFaceCount] = {};
  bool loggedMissing = false;
  // Node-based, so the references glyphLocked hands out stay valid until reset clears the map.
  std::unordered_map<uint64_t, Glyph> glyphs;
};

Engine& engine() {
  // Never destroyed: threads may still measure text while the process exits.
  static Engine* e = new Engine;
  return *e;
}

// Loads a face on its first request only and caches the outcome, null included; the caller holds
// the mutex.
FT_Face faceLocked(Engine& e, int id) {
  if (e.tried[id]) return e.faces[id];
  e.tried[id] = true;
  if (!e.library && !e.libraryFailed) {
    if (FT_Init_FreeType(&e.library) != 0) {
      e.libraryFailed = true;
      e.library = nullptr;
    }
  }
  if (!e.library) return nullptr;
  std::string path = (GraphicsSettings::fontDirectory() / kFaceFiles[id].relativePath).string();
  FT_Face face = nullptr;
  // Faces without outlines are rejected, because glyphs are measured and drawn from outlines in
  // font units.
  if (FT_New_Face(e.library, path.c_str(), kFaceFiles[id].index, &face) != 0 || !FT_IS_SCALABLE(face)) {
    if (face) FT_Done_Face(face);
    TWYN_LOG_DEBUG("font face {} not available", path);
    return nullptr;
  }
  e.faces[id] = face;
  return face;
}

// Matching is case-insensitive. A name starting with "verdana" gets DejaVu, bold when "bold"
// appears anywhere in it. Every other name gets WenQuanYi, emboldened when bold: "Helvetica-Bold"
// gives WenQuanYi with primaryEmbolden set, while "Verdana-Bold" gives DejaVu Sans Bold.
Resolved resolveLocked(Engine& e, const Font& font) {
  std::string lower = font.name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  Resolved r;
  r.bold = lower.find("bold") != std::string::npos;
  if (lower.rfind("verdana", 0) == 0) {
    int id = r.bold ? kDejaVuBold : kDejaVu;
    if (FT_Face f = faceLocked(e, id)) {
      r.primary = f, r.primaryId = id;
      return r;
    }
  }
  // Also reached when a DejaVu file is missing, so Verdana then falls back like any other name.
  r.primary = faceLocked(e, kWqy);
  r.primaryId = kWqy;
  r.primaryEmbolden = r.bold;
  if (!r.primary) {
    // The Chinese face is missing: any face at all is better than none.
    for (int id = kDejaVu; id < kFaceCount && !r.primary; ++id) {
      // A regular DejaVu face standing in for a bold request is emboldened; the bold file is not.
      if (FT_Face f = faceLocked(e, id))
        r.primary = f, r.primaryId = id, r.primaryEmbolden = r.bold && id != kDejaVuBold;
    }
  }
  // The missing-face error is logged once until reset.
  if (!r.primary && !e.loggedMissing) {
    e.loggedMissing = true;
    TWYN_LOG_ERROR("no font face found under {}: text is measured with fixed metrics and not drawn",
                   GraphicsSettings::fontDirectory().string());
  }
  return r;
}

// Controls, format characters, non-spacing and enclosing marks, and the variation selectors
// U+FE00..U+FE0F take no width.
bool isZeroWidth(char32_t c) {
  int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
         (c >= 0xFE00 && c <= 0xFE0F);
}

bool isWide(char32_t c) {
  int w = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return w == U_EA_WIDE || w == U_EA_FULLWIDTH;
}

// At size 17, 'A' advances 8.5, a wide '中' 17 and a combining mark 0.
double deterministicAdvance(const Font& font, char32_t c) {
  if (isZeroWidth(c)) return 0;
  return isWide(c) ? font.pointSize : font.pointSize * 0.5;
}

// These callbacks copy FreeType's points, in font units with y up, into a Path; returning 0 lets
// decomposition go on. A move first closes the previous contour.
int decomposeMove(const FT_Vector* to, void* user) {
  auto* path = static_cast<Path*>(user);
  path->closeSubpath();
  path->moveToPoint({static_cast<double>(to->x), static_cast<double>(to->y)});
  return 0;
}
int decomposeLine(const FT_Vector* to, void* user) {
  static_cast<Path*>(user)->addLineToPoint({static_cast<double>(to->x), static_cast<double>(to->y)});
  return 0;
}
int decomposeConic(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<Path*>(user)->addQuadCurveToPoint({static_cast<double>(control->x), static_cast<double>(control->y)},
                                                {static_cast<double>(to->x), static_cast<double>(to->y)});
  return 0;
}
int decomposeCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Path*>(user)->addCurveToPoint({static_cast<double>(c1->x), static_cast<double>(c1->y)},
                                            {static_cast<double>(c2->x), static_cast<double>(c2->y)},
                                            {static_cast<double>(to->x), static_cast<double>(to->y)});
  return 0;
}

// The glyph of a face, emboldened when asked; cached.
const Glyph& glyphLocked(Engine& e, int faceId, FT_UInt index, bool embolden) {
  // The face id sits above bit 40, the embolden flag at bit 32 and the glyph index below: face 2
  // emboldened with glyph 36 gives (2 << 40) | (1 << 32) | 36.
  uint64_t key = (static_cast<uint64_t>(faceId) << 40) | (static_cast<uint64_t>(embolden) << 32) | index;
  auto it = e.glyphs.find(key);
  if (it != e.glyphs.end()) return it->second;
  Glyph g;
  FT_Face face = e.faces[faceId];
  // Loaded unscaled and unhinted, so the cached outline and advance serve every point size. A
  // glyph that fails to load is cached empty with advance 0.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face->glyph;
    g.advance = static_cast<double>(slot->advance.x);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (embolden) {
        // A twenty-fourth of the em, which is 85 units for a 2048-unit em, is added to the advance
        // as well.
        FT_Pos strength = face->units_per_EM / 24;
        FT_Outline_Embolden(&slot->outline, strength);
        g.advance += static_cast<double>(strength);
      }
      FT_Outline_Funcs funcs{decomposeMove, decomposeLine, decomposeConic, decomposeCubic, 0, 0};
      FT_Outline_Decompose(&slot->outline, &funcs, &g.outline);
      // Closes the last contour, which no later move would close.
      g.outline.closeSubpath();
    }
  }
  return e.glyphs.emplace(key, std::move(g)).first->second;
}

struct Placement {
  FT_Face face = nullptr;
  int faceId = kWqy;
  FT_UInt index = 0;
  bool embolden = false;
};

// The face of the chain that has the character: the primary face, then the Chinese face.
Placement placeLocked(Engine& e, const Resolved& r, char32_t c) {
  Placement p{r.primary, r.primaryId, 0, r.primaryEmbolden};
  if (!r.primary) return p;
  p.index = FT_Get_Char_Index(r.primary, c);
  // A primary WenQuanYi face has no other face to fall back to.
  if (p.index != 0 || r.primaryId == kWqy) return p;
  if (FT_Face wqy = faceLocked(e, kWqy)) {
    FT_UInt i = FT_Get_Char_Index(wqy, c);
    // WenQuanYi is a regular face, so it is emboldened whenever the font asks for bold.
    if (i != 0) return {wqy, kWqy, i, r.bold};
  }
  // When WenQuanYi lacks the character too, the primary face's missing-glyph index 0 is kept.
  return p;
}

double scaleOf(const Font& font, FT_Face face) {
  // Points per font unit: 17 pt over a 2048-unit em is about 0.0083.
  return font.pointSize / static_cast<double>(face->units_per_EM);
}

double realAdvanceLocked(Engine& e, const Resolved& r, const Font& font, char32_t c) {
  if (!r.primary) return deterministicAdvance(font, c);
  Placement p = placeLocked(e, r, c);
  // A zero-width character that the face lacks gets no advance rather than the missing glyph's
  // advance.
  if (p.index == 0 && isZeroWidth(c)) return 0;
  return glyphLocked(e, p.faceId, p.index, p.embolden).advance * scaleOf(font, p.face);
}

}  // namespace

void FontEngine::setDeterministicMetrics(bool on) {
  engine().deterministic = on;
}
bool FontEngine::deterministicMetrics() {
  return engine().deterministic;
}

FontMetrics FontEngine::metrics(const Font& font) {
  Engine& e = engine();
  double size = font.pointSize;
  FontMetrics m;
  if (!e.deterministic) {
    std::lock_guard lock(e.mutex);
    Resolved r = resolveLocked(e, font);
    if (r.primary) {
      FT_Face f = r.primary;
      double s = scaleOf(font, f);
      m.ascender = f->ascender * s;
      m.descender = f->descender * s;
      // Leading is the face's line spacing beyond ascender minus descender, never negative: a 1.2
      // em spacing over a 1.0 em extent at 17 pt gives 3.4.
      m.leading = std::max(0.0, f->height * s - (m.ascender - m.descender));
      m.lineHeight = m.ascender - m.descender + m.leading;
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      // Only OS/2 tables of version 2 or later carry cap and x heights; otherwise fixed fractions
      // of the size stand in.
      if (os2 && os2->version >= 2 && os2->sCapHeight > 0) {
        m.capHeight = os2->sCapHeight * s;
        m.xHeight = os2->sxHeight * s;
      } else {
        m.capHeight = 0.7 * size;
        m.xHeight = 0.5 * size;
      }
      return m;
    }
  }
  m.ascender = 0.8 * size;
  m.descender = -0.2 * size;
  m.leading = 0;
  m.lineHeight = size;
  m.capHeight = 0.7 * size;
  m.xHeight = 0.5 * size;
  return m;
}

double FontEngine::advance(const Font& font, char32_t c) {
  Engine& e = engine();
  if (e.deterministic) return deterministicAdvance(font, c);
  std::lock_guard lock(e.mutex);
  return realAdvanceLocked(e, resolveLocked(e, font), font, c);
}

double FontEngine::widthOfString(const Font& font, std::string_view text) {
  Engine& e = engine();
  std::u32string chars = Utf8::decode(text);
  double width = 0;
  if (e.deterministic) {
    for (char32_t c : chars) width += deterministicAdvance(font, c);
    return width;
  }
  std::lock_guard lock(e.mutex);
  Resolved r = resolveLocked(e, font);
  for (char32_t c : chars) width += realAdvanceLocked(e, r, font, c);
  return width;
}

Path FontEngine::pathForString(const Font& font, std::string_view text, Point baselineOrigin) {
  Engine& e = engine();
  std::u32string chars = Utf8::decode(text);
  // Read once, so the whole string uses one mode even if the mode is switched meanwhile.
  bool deterministic = e.deterministic;
  Path path;
  std::lock_guard lock(e.mutex);
  Resolved r = resolveLocked(e, font);
  double pen = baselineOrigin.x;
  for (char32_t c : chars) {
    double adv = deterministic ? deterministicAdvance(font, c) : realAdvanceLocked(e, r, font, c);
    // Glyphs are drawn in both modes, and only the pen advance differs; zero-width characters are
    // not drawn.
    if (r.primary && !isZeroWidth(c)) {
      Placement p = placeLocked(e, r, c);
      const Glyph& g = glyphLocked(e, p.faceId, p.index, p.embolden);
      double s = scaleOf(font, p.face);
      // Scales font units to points and flips y to point down, with the glyph's origin at the pen
      // on the baseline.
      if (!g.outline.isEmpty()) path.addPath(g.outline, AffineTransform{s, 0, 0, -s, pen, baselineOrigin.y});
    }
    pen += adv;
  }
  return path;
}

std::string FontEngine::faceDescription(const Font& font) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  Resolved r = resolveLocked(e, font);
  if (!r.primary) return "";
  std::string d = std::string(r.primary->family_name ? r.primary->family_name : "") + " " +
                  (r.primary->style_name ? r.primary->style_name : "");
  if (r.primaryEmbolden) d += " (emboldened)";
  return d;
}

bool FontEngine::hasGlyph(const Font& font, char32_t c) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  Resolved r = resolveLocked(e, font);
  return r.primary && placeLocked(e, r, c).index != 0;
}

bool FontEngine::isAvailable() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  // Stops at the first face that loads, so later files may stay unloaded.
  for (int id = 0; id < kFaceCount; ++id) {
    if (faceLocked(e, id)) return true;
  }
  return false;
}

void FontEngine::reset() {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  // The cache is keyed by face id, so it must not outlive the faces closed below.
  e.glyphs.clear();
  for (int id = 0; id < kFaceCount; ++id) {
    if (e.faces[id]) FT_Done_Face(e.faces[id]);
    e.faces[id] = nullptr;
    // Cleared so each file is looked up again on demand; the FreeType library itself is kept.
    e.tried[id] = false;
  }
  e.loggedMissing = false;
}

}  // namespace platform

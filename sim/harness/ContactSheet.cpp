/*
 * Draws the run's pictures into one grid image and returns it as PNG bytes. It caps the entries at
 * 120, picks the column and row counts, and sizes the canvas from them. Each cell gets a white
 * frame, the picture scaled to fit and centred, a grey border, and a middle-truncated label under
 * the frame. The image is taken from the drawing context before the context is ended. Nullopt,
 * with the reason in `error`, comes back when no image or PNG results.
 */
#include "sim/harness/ContactSheet.h"

#include <algorithm>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/StringDrawing.h"

namespace {

constexpr double kContactSheetThumbWidth = 120;
constexpr double kContactSheetThumbHeight = 180;
constexpr double kContactSheetLabelHeight = 18;
constexpr double kContactSheetGap = 10;
constexpr size_t kContactSheetColumns = 6;
// A sheet holds this many pictures at most (the first ones of the run).
constexpr size_t kContactSheetMaxPictures = 120;

}  // namespace

std::optional<platform::Data> drawContactSheet(const std::vector<ContactSheetEntry>& entries, std::string* error) {
  using namespace platform;
  const size_t count = std::min(entries.size(), kContactSheetMaxPictures);
  // Fewer entries than six make a single row exactly as wide as they need: 3 entries give 3
  // columns. Zero entries still give 1 column and 1 row, so the canvas is never empty. 13 entries
  // give 6 columns and (13 + 5) / 6 = 3 rows.
  const size_t columns = std::clamp<size_t>(count, 1, kContactSheetColumns);
  const size_t rows = std::max<size_t>(1, (count + columns - 1) / columns);
  const double cellWidth = kContactSheetThumbWidth + kContactSheetGap;
  const double cellHeight = kContactSheetThumbHeight + kContactSheetLabelHeight + kContactSheetGap;
  // Example: 6 columns and 3 rows give 10 + 130 × 6 = 790 by 10 + 208 × 3 = 634.
  const Size size{kContactSheetGap + cellWidth * static_cast<double>(columns),
                  kContactSheetGap + cellHeight * static_cast<double>(rows)};
  auto context = ImageContext::begin(size, true, 1);
  auto& c = *context;
  c.setFillColor(Color::white(0.93));
  c.fillRect(Rect(0, 0, size.width, size.height));
  for (size_t i = 0; i < count; ++i) {
    const double x = kContactSheetGap + cellWidth * static_cast<double>(i % columns);
    const double y = kContactSheetGap + cellHeight * static_cast<double>(i / columns);
    Rect frame(x, y, kContactSheetThumbWidth, kContactSheetThumbHeight);
    c.setFillColor(Color::whiteColor());
    c.fillRect(frame);
    // An empty or unreadable picture leaves the white frame bare; its border and label are still
    // drawn.
    if (auto picture = entries[i].picture.empty() ? nullptr : Image::imageWithData(entries[i].picture)) {
      // Fitted into the frame, keeping its shape.
      const Size p = picture->size();
      // The smaller ratio wins, so the whole picture fits: 240×360 gives min(0.5, 0.5) = 0.5,
      // drawn at 120×180. The max with 1 keeps a zero side from dividing by zero.
      const double scale =
          std::min(frame.size.width / std::max(1.0, p.width), frame.size.height / std::max(1.0, p.height));
      const double w = p.width * scale, h = p.height * scale;
      picture->drawInRect(c, Rect(x + (frame.size.width - w) / 2, y + (frame.size.height - h) / 2, w, h));
    }
    c.setStrokeColor(Color::white(0.6));
    c.strokeRectWithWidth(frame, 1);
    c.setFillColor(Color::white(0.1));
    StringDrawing::drawInRect(
        c, entries[i].label,
        Rect(x, y + kContactSheetThumbHeight + 2, kContactSheetThumbWidth, kContactSheetLabelHeight),
        Font::systemFont(11), LineBreakMode::MiddleTruncation, TextAlignment::Center);
  }
  auto sheet = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  auto png = sheet ? sheet->pngData() : std::nullopt;
  if (!png && error) *error = "the contact sheet could not be drawn";
  return png;
}

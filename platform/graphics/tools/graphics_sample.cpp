// Draws the sample picture of the graphics layer to a PNG file so that a person can look at it.
// Usage: graphics_sample <output.png> [scale] [photo file]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/tools/SamplePicture.h"

int main(int argc, char** argv) {
  // --help (or any option) is not a file name: no PNG is written for it.
  if (argc >= 2 && argv[1][0] == '-') {
    const bool help = std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h";
    std::fprintf(help ? stdout : stderr,
                 "%s%s\nusage: %s <output.png> [scale] [photo file]\n(scale: a number above 0, at most 8; default 2)\n",
                 help ? "" : "unknown option; ", "draws the graphics layer's sample picture into a PNG file", argv[0]);
    return help ? 0 : 2;
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <output.png> [scale] [photo file]\n", argv[0]);
    return 2;
  }
  double scale = argc > 2 ? std::atof(argv[2]) : 2;
  if (!(scale > 0 && scale <= 8)) {
    std::fprintf(stderr, "the scale must be above 0 and at most 8\n");
    return 2;
  }
  std::string photoPath = argc > 3 ? argv[3] : std::string(TWYN_GRAPHICS_DATA_DIR) + "/photo.jpg";
  auto photo = platform::Image::imageWithContentsOfFile(photoPath);
  if (!photo) std::fprintf(stderr, "no photo at %s: drawing a placeholder\n", photoPath.c_str());
  auto picture = platform::SamplePicture::render(scale, photo.get());
  auto png = picture ? picture->pngData() : std::nullopt;
  if (!png) {
    std::fprintf(stderr, "drawing the sample failed\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wrote %s (%d x %d pixels)\n", argv[1], picture->pixelWidth(), picture->pixelHeight());
  return 0;
}

// Renders the toolkit's sample screen to a PNG file so that a person can look at it.
// Usage: ui_sample_screen <output.png> [scale]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/ViewRenderer.h"
#include "platform/ui/tools/SampleScreen.h"

int main(int argc, char** argv) {
  // --help (or any option) is not a file name: no PNG is written for it.
  if (argc >= 2 && argv[1][0] == '-') {
    const bool help = std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h";
    std::fprintf(help ? stdout : stderr,
                 "%s%s\nusage: %s <output.png> [scale]\n(scale: a number above 0, at most 8; default 2)\n",
                 help ? "" : "unknown option; ", "draws the toolkit's sample screen into a PNG file", argv[0]);
    return help ? 0 : 2;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <output.png> [scale]\n", argv[0]);
    return 2;
  }
  double scale = argc > 2 ? std::atof(argv[2]) : 2;
  if (!(scale > 0 && scale <= 8)) {
    std::fprintf(stderr, "the scale must be above 0 and at most 8\n");
    return 2;
  }
  auto window = platform::SampleScreen::show();
  auto picture = platform::ViewRenderer::imageOfScreen(scale);
  if (!picture) {
    std::fprintf(stderr, "rendering the sample screen failed\n");
    return 1;
  }
  std::string error;
  if (!platform::ViewRenderer::writePNG(*picture, argv[1], &error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("wrote %s (%d x %d pixels)\n", argv[1], picture->pixelWidth(), picture->pixelHeight());
  return 0;
}

// Writes the stand-in art of the photo filters (masks, textures, frames, the stamp and the
// filter buttons) into the given resources folder. The pictures are simple and ours: vignettes,
// gradients, seeded grain and flat tints; "_thumb" files are smaller and flat, so that a
// thumbnail render is told apart from a full one.
//
//   photos_make_filter_art <resources folder>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Output folder, set once from the command line before any save call; save joins names onto it
// with a slash.
std::string g_dir;

// A failed write is reported on stderr and the run goes on, so main still exits 0.
void save(const std::string& name, const cv::Mat& picture) {
  const std::string path = g_dir + "/" + name;
  if (!cv::imwrite(path, picture)) std::fprintf(stderr, "could not write %s\n", path.c_str());
}

// Colours are given as red, green, blue (OpenCV stores blue first).
cv::Scalar rgb(int r, int g, int b, int a = 255) { return cv::Scalar(b, g, r, a); }

// A square of side × side four-channel pixels, each the given colour.
cv::Mat flat(int side, cv::Scalar colour) { return cv::Mat(side, side, CV_8UC4, colour); }

// White in the middle, darkening to `edge` in the corners.
cv::Mat vignette(int side, int edge) {
  // c is the centre and far the centre-to-corner distance, so d runs from 0 in the middle to 1 at
  // each corner and brightness falls with d squared. With side 128 and edge 40 a corner gets 40,
  // and a pixel halfway along the diagonal gets 255 - 215 × 0.25, truncated to 201.
  cv::Mat m(side, side, CV_8UC4);
  const double c = (side - 1) / 2.0, far = std::sqrt(2.0) * c;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - c, y - c) / far;
      const int v = static_cast<int>(255 - (255 - edge) * d * d);
      // Equal blue, green and red with full alpha: an opaque grey.
      m.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  return m;
}

// A diagonal gradient from one colour to another.
cv::Mat gradient(int side, cv::Scalar from, cv::Scalar to) {
  cv::Mat m(side, side, CV_8UC4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // t is 0 at the top-left pixel and 1 at the bottom-right; each channel, alpha included, is
      // mixed linearly and rounded by saturate_cast.
      const double t = (x + y) / (2.0 * (side - 1));
      cv::Vec4b p;
      for (int k = 0; k < 4; ++k) p[k] = cv::saturate_cast<uchar>(from[k] + (to[k] - from[k]) * t);
      m.at<cv::Vec4b>(y, x) = p;
    }
  return m;
}

// Seeded grain around a base grey.
cv::Mat grain(int side, int base, int spread, uint64_t seed) {
  cv::Mat m(side, side, CV_8UC4);
  // Seeded, so each run writes the same grain for a given seed.
  cv::RNG rng(seed);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // uniform's upper bound is exclusive, so the offset lies in -spread to spread; base 10 with
      // spread 10 gives 0 to 20, and saturate_cast keeps any sum within 0 to 255.
      const int v = cv::saturate_cast<uchar>(base + rng.uniform(-spread, spread + 1));
      m.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  return m;
}

// Transparent with an opaque frame of the given colour and width.
cv::Mat frame(int side, int width, cv::Scalar colour, cv::Scalar inside) {
  // The whole square is first the frame colour, then the inner square is overwritten, not blended,
  // with inside; side 128 and width 8 leave a 112 × 112 middle at (8, 8).
  cv::Mat m(side, side, CV_8UC4, colour);
  cv::rectangle(m, cv::Rect(width, width, side - 2 * width, side - 2 * width), inside, cv::FILLED);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the folder, is taken; anything else prints usage and exits 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  g_dir = argv[1];
  // Full art is 128 pixels square; thumbnails and buttons are 32.
  const int side = 128, small = 32;

  // The group.
  save("filter_corner_mask.png", vignette(side, 40));
  // Each _thumb file is a flat square of the small side, unlike the patterned full-size art.
  save("filter_corner_mask_thumb.png", flat(small, rgb(96, 96, 96)));
  save("filter_retro.jpg", gradient(side, rgb(230, 200, 150), rgb(60, 40, 30)));
  save("filter_retro_thumb.jpg", flat(small, rgb(40, 40, 40)));
  save("filter_sunshine1.jpg", gradient(side, rgb(255, 220, 150), rgb(90, 60, 40)));
  save("filter_sunshine2.jpg", gradient(side, rgb(120, 80, 20), rgb(0, 0, 0)));
  save("filter_bibble.jpg", grain(side, 128, 60, 7));
  save("filter_bibble_thumb.jpg", flat(small, rgb(220, 220, 220)));
  // A dark 8-pixel border around a fully transparent middle.
  save("filter_jiaopian_bg.png", frame(side, 8, rgb(20, 20, 20), rgb(0, 0, 0, 0)));
  save("filter_jiaopian_black.jpg", grain(side, 10, 10, 11));
  save("filter_postcard_color.jpg", flat(side, rgb(250, 240, 220)));
  save("filter_postcard_green.png", flat(side, rgb(120, 136, 120)));
  // Here the middle is opaque black rather than transparent.
  save("filter_postcard_border.jpg", frame(side, 6, rgb(245, 245, 240), rgb(0, 0, 0)));
  {
    // cv::Mat takes rows first: 60 tall and 48 wide, starting fully transparent.
    cv::Mat stamp(60, 48, CV_8UC4, rgb(0, 0, 0, 0));
    // Rect is x, y, width, height: the red card leaves a 2-pixel transparent margin (2 + 44 + 2 =
    // 48, 2 + 56 + 2 = 60), and the cream inset at (8, 8) sized 32 × 44 leaves a 6-pixel red edge.
    cv::rectangle(stamp, cv::Rect(2, 2, 44, 56), rgb(200, 60, 60), cv::FILLED);
    cv::rectangle(stamp, cv::Rect(8, 8, 32, 44), rgb(250, 245, 235), cv::FILLED);
    save("filter_postcard1.png", stamp);
  }
  save("0026_mask01.jpg", flat(side, rgb(160, 120, 80)));
  save("0026_mask01_thumb.jpg", flat(small, rgb(60, 120, 160)));
  save("0026_mask02.jpg", grain(side, 30, 25, 26));
  save("0026_mask02_thumb.jpg", flat(small, rgb(70, 70, 70)));
  save("habi_mask00.jpg", grain(side, 180, 40, 30));
  save("habi_mask00_thumb.jpg", flat(small, rgb(20, 20, 20)));
  save("habi_mask01.jpg", gradient(side, rgb(80, 90, 110), rgb(0, 0, 0)));
  save("habi_mask01_thumb.jpg", flat(small, rgb(100, 100, 100)));

  // The further filters.
  save("filter_coffee.jpg", gradient(side, rgb(90, 60, 30), rgb(10, 5, 0)));
  save("filter_coffee_thumb.jpg", flat(small, rgb(120, 120, 120)));
  save("filter_colorful.jpg", gradient(side, rgb(200, 80, 160), rgb(80, 200, 120)));
  save("filter_crayon_noise.jpg", grain(side, 60, 50, 41));
  // The brush frame is partly transparent (alpha 200) around a clear middle.
  save("filter_crayon_brush.png", frame(side, 5, rgb(240, 235, 220, 200), rgb(0, 0, 0, 0)));
  save("filter_crayon_texture.jpg", grain(side, 220, 30, 43));
  save("filter_dust.jpg", grain(side, 12, 12, 47));
  save("fall.png", gradient(side, rgb(230, 140, 40), rgb(120, 40, 20)));
  save("fall_thumb.png", flat(small, rgb(40, 120, 230)));
  save("0028_mask1.jpg", grain(side, 25, 20, 28));
  save("0028_mask1_thumb.jpg", flat(small, rgb(90, 90, 90)));
  save("filter_instant_shadow.png", vignette(side, 60));
  save("filter_instant_border.png", frame(side, 10, rgb(250, 250, 245), rgb(0, 0, 0, 0)));
  save("filter_lomo_dark.jpg", vignette(side, 20));
  save("filter_memory.jpg", flat(side, rgb(240, 225, 200)));
  save("0030_mask0.jpg", grain(side, 70, 40, 30));
  save("filter_light_effect.jpg", gradient(side, rgb(255, 200, 120), rgb(30, 30, 60)));
  save("filter_light_effect_thumb.jpg", flat(small, rgb(200, 200, 200)));
  save("filter_movie_frame.png", frame(side, 12, rgb(0, 0, 0), rgb(0, 0, 0, 0)));
  save("filter_movie_frame_thumb.png", frame(small, 6, rgb(255, 255, 255), rgb(0, 0, 0, 0)));
  save("abysm_mask00.jpg", gradient(side, rgb(120, 80, 50), rgb(60, 35, 20)));
  save("abysm_mask00_thumb.jpg", flat(small, rgb(50, 90, 130)));
  save("abysm_mask02.jpg", grain(side, 20, 15, 2));
  // TV overlays are see-through frames at alpha 160; the thumbnail's frame is red rather than
  // dark.
  save("filter_tv_overlay.png", frame(side, 4, rgb(30, 30, 30, 160), rgb(0, 0, 0, 0)));
  save("filter_tv_overlay_thumb.png", frame(small, 4, rgb(230, 30, 30, 160), rgb(0, 0, 0, 0)));
  save("filter_oldtv_mask.png", frame(side, 14, rgb(10, 10, 10), rgb(0, 0, 0, 0)));
  save("filter_oldtv_mask_thumb.png", frame(small, 6, rgb(10, 10, 200), rgb(0, 0, 0, 0)));
  {
    cv::Mat snow(side, side, CV_8UC4, rgb(0, 0, 0, 0));
    // A fixed seed puts the 60 dots in the same places each run.
    cv::RNG rng(99);
    // Each dot's centre lies in 0 to 127 on both axes and its radius is 1 or 2, since the upper
    // bounds are exclusive; LINE_AA softens the edges.
    for (int i = 0; i < 60; ++i)
      cv::circle(snow, cv::Point(rng.uniform(0, side), rng.uniform(0, side)), rng.uniform(1, 3), rgb(255, 255, 255),
                 cv::FILLED, cv::LINE_AA);
    save("filter_snow.png", snow);
    // The snow thumbnail is a flat white at alpha 120.
    save("filter_snow_thumb.png", flat(small, rgb(255, 255, 255, 120)));
  }
  save("filter_star11.jpg", vignette(side, 90));
  save("filter_star10.jpg", grain(side, 15, 15, 10));
  save("filter_sketch.png", frame(side, 3, rgb(60, 60, 60, 120), rgb(0, 0, 0, 0)));
  save("sunshine_mask00.jpg", gradient(side, rgb(110, 80, 30), rgb(0, 0, 0)));
  save("sunshine_mask00_thumb.jpg", flat(small, rgb(30, 80, 110)));
  // Edge 0 runs the vignette to black in the corners.
  save("filter_fisheye.jpg", vignette(side, 0));
  save("filter_fisheye_thumb.jpg", flat(small, rgb(128, 128, 128)));
  save("filter_xuancai.jpg", gradient(side, rgb(240, 120, 200), rgb(80, 200, 240)));
  save("filter_xuancai_thumb.jpg", flat(small, rgb(128, 128, 40)));
  save("0035_mask0.jpg", gradient(side, rgb(60, 30, 90), rgb(0, 0, 0)));
  save("sumiao_mask1.jpg", grain(side, 30, 25, 35));

  // Buttons: a tinted disc each.
  const struct {
    const char* name;
    cv::Scalar colour;
  } buttons[] = {
      {"filter_button_enhance.png", rgb(200, 200, 200)}, {"filter_button_lomo.png", rgb(120, 90, 160)},
      {"filter_button_retro.png", rgb(200, 160, 100)},   {"filter_button_cross.png", rgb(90, 180, 120)},
      {"filter_button_hdr.png", rgb(230, 120, 40)},       {"filter_button_diana.png", rgb(60, 120, 200)},
      {"filter_button_newSunShine.png", rgb(250, 210, 80)}, {"filter_button_bibble.png", rgb(150, 220, 240)},
      {"filter_button_film.png", rgb(70, 70, 70)},         {"filter_button_postcard.png", rgb(200, 80, 80)},
      {"filter_button_oldPic.png", rgb(170, 140, 100)},    {"filter_button_glass.png", rgb(180, 200, 220)},
      {"filter_buttons_origin.png", rgb(255, 255, 255)},  {"filter_button_dream.png", rgb(230, 170, 210)},
      {"filter_button_bw.png", rgb(128, 128, 128)},        {"filter_button_coffee.png", rgb(110, 70, 40)},
      {"filter_button_dusk.png", rgb(220, 150, 110)},      {"filter_button_colorful.png", rgb(200, 90, 200)},
      {"filter_button_crayon.png", rgb(240, 200, 120)},    {"filter_button_jiaopian.png", rgb(90, 90, 160)},
      {"filter_button_huguang.png", rgb(80, 170, 190)},    {"filter_button_fall.png", rgb(210, 120, 40)},
      {"filter_button_filmNew.png", rgb(150, 150, 110)},   {"filter_button_fisheye.png", rgb(60, 60, 110)},
      {"filter_button_gray.png", rgb(160, 160, 160)},      {"filter_button_instant.png", rgb(230, 180, 120)},
      {"filter_button_lomonew.png", rgb(90, 160, 90)},     {"filter_button_memory.png", rgb(200, 190, 170)},
      {"filter_button_mosha.png", rgb(190, 200, 210)},     {"filter_button_movie.png", rgb(40, 40, 90)},
      {"filter_button_nuoWei.png", rgb(140, 100, 70)},     {"filter_button_oil.png", rgb(180, 120, 60)},
      {"filter_button_oldTV.png", rgb(100, 110, 100)},     {"filter_button_hepian.png", rgb(160, 110, 90)},
      {"filter_button_snow.png", rgb(230, 240, 255)},      {"filter_button_star.png", rgb(250, 220, 60)},
      {"filter_button_sketch.png", rgb(210, 210, 210)},    {"filter_button_sunShine.png", rgb(255, 200, 90)},
      {"filter_button_tiltshift.png", rgb(120, 180, 220)}, {"filter_button_xuancai.png", rgb(230, 110, 180)},
      {"filter_button_fengxinzi.png", rgb(150, 110, 210)},
  };
  for (const auto& b : buttons) {
    // Each button starts as a fully transparent 32 × 32 square.
    cv::Mat m(small, small, CV_8UC4, rgb(0, 0, 0, 0));
    // Centre (16, 16) and radius 14 leave a 2-pixel clear margin on each side.
    cv::circle(m, cv::Point(small / 2, small / 2), small / 2 - 2, b.colour, cv::FILLED, cv::LINE_AA);
    save(b.name, m);
  }
  // Reached even when some writes failed; only a wrong argument count gives a non-zero exit.
  return 0;
}

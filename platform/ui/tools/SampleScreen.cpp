/*
 * Builds a demonstration screen, a share card above a column of controls, that exercises clipping,
 * corner radii, borders, rotation, hidden views, group opacity, custom drawing, text fields, a
 * text view and buttons. Every picture is painted at run time into an offscreen image context in
 * the order begin, draw, imageFromCurrentContext, end. ShareCardScreen builds its view tree in
 * viewDidLoad. show() places it under a NavigationController as a window's root, makes the window
 * key and visible, and forces a layout pass before returning the window.
 */
#include "platform/ui/tools/SampleScreen.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace platform {

namespace {

// Rose fills hearts, the badge and the button ground, while ink and grey colour the text.
const Color kRose = Color::hex(0xE8335A);
const Color kInk = Color::hex(0x333333);
const Color kGrey = Color::hex(0x8F8F8F);

// A heart filling the rectangle: two arcs over two curves meeting at the bottom.
Path heart(const Rect& r) {
  // Each lobe has radius w/4, so centres at w/4 and 3w/4 span the full width. For the 16 × 14 icon
  // the radius is 4 and the centres are at x 4 and 12.
  double w = r.width(), h = r.height(), x = r.minX(), y = r.minY();
  double radius = w / 4;
  Path p;
  // The outline starts and ends at the bottom middle, so closing the subpath adds no visible edge.
  p.moveToPoint({x + w / 2, y + h});
  p.addCurveToPoint({x + w * 0.2, y + h * 0.72}, {x, y + h * 0.52}, {x, y + radius});
  p.addArc({x + radius, y + radius}, radius, std::numbers::pi, 0, false);
  p.addArc({x + 3 * radius, y + radius}, radius, std::numbers::pi, 0, false);
  p.addCurveToPoint({x + w, y + h * 0.52}, {x + w * 0.8, y + h * 0.72}, {x + w / 2, y + h});
  p.closeSubpath();
  return p;
}

// The card's theme picture: an evening sky with a sun over two hills (2:1, wider than the card's
// top so that filling it crops the sides).
std::shared_ptr<Image> themePicture() {
  // A 160 × 80 canvas at scale 2. The sky is painted as 80 one-point-high strips.
  auto c = ImageContext::begin({160, 80}, true, 2);
  for (int row = 0; row < 80; ++row) {
    // Dividing by 79 rather than 80 lets the last row reach t = 1, so green rises from 0.72 to
    // 0.92 and blue falls from 0.78 to 0.58.
    double t = row / 79.0;
    c->setFillColor(Color::rgba(1.0, 0.72 + 0.2 * t, 0.78 - 0.2 * t));
    c->fillRect(Rect(0, row, 160, 1));
  }
  c->setFillColor(Color::hex(0xFFF3B0));
  c->fillEllipseInRect(Rect(100, 14, 30, 30));
  c->setFillColor(Color::hex(0xF28DA6));
  // Both hills run past the canvas, from x -40 to x 210 and down to y 118 and 120, so only their
  // tops show.
  c->fillEllipseInRect(Rect(-40, 50, 140, 70));
  c->setFillColor(Color::hex(0xD95F86));
  c->fillEllipseInRect(Rect(60, 58, 150, 60));
  // The image is taken before end() closes the current context.
  auto picture = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  return picture;
}

// A portrait: a face on a blue ground.
std::shared_ptr<Image> portrait() {
  auto c = ImageContext::begin({48, 48}, true, 2);
  c->setFillColor(Color::hex(0x9FD8F0));
  c->fillRect(Rect(0, 0, 48, 48));
  c->setFillColor(Color::hex(0x5A3A2E));
  // The lighter face ellipse drawn over this dark one leaves only a rim of it around the top and
  // sides.
  c->fillEllipseInRect(Rect(8, 6, 32, 30));
  c->setFillColor(Color::hex(0xFFD9B8));
  c->fillEllipseInRect(Rect(12, 12, 24, 26));
  // Same colour as the face. This ellipse runs past the 48-point bottom edge and is cut off there.
  c->fillEllipseInRect(Rect(6, 38, 36, 24));
  c->setFillColor(kInk);
  c->fillEllipseInRect(Rect(17, 21, 3, 3));
  c->fillEllipseInRect(Rect(28, 21, 3, 3));
  c->setStrokeColor(kRose);
  c->setLineWidth(1.5);
  c->beginPath();
  // A stroked arc of radius 5 about (24, 27), from 0.3 to π - 0.3 radians.
  c->addArc(24, 27, 5, 0.3, std::numbers::pi - 0.3, false);
  c->strokePath();
  auto picture = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  return picture;
}

// A rounded 21 × 21 button ground whose 10-point caps keep their corners when stretched.
std::shared_ptr<Image> buttonGround() {
  // The second argument is false here and in heartIcon, whose drawings leave parts of the canvas
  // unpainted, and true for the two fully painted pictures.
  auto c = ImageContext::begin({21, 21}, false, 2);
  Path p;
  p.addRoundedRect(Rect(0, 0, 21, 21), 8, 8);
  c->setFillColor(kRose);
  c->fillPath(p);
  c->setFillColor(Color::white(1, 0.25));
  // A 17 × 1 strip of quarter-opacity white one point below the top edge.
  c->fillRect(Rect(2, 1, 17, 1));
  auto picture = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  // 10 + 1 + 10 = 21 leaves a single point in the middle to stretch, and the 8-point corner radius
  // stays inside the caps.
  return picture->stretchableImage(10, 10);
}

// A small heart for a button.
std::shared_ptr<Image> heartIcon() {
  auto c = ImageContext::begin({16, 14}, false, 2);
  c->setFillColor(kRose);
  c->fillPath(heart(Rect(0, 0, 16, 14)));
  auto picture = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  return picture;
}

// A view that draws itself: a heart filling its bounds.
class HeartView : public View {
 public:
  using View::View;
  void drawRect(const Rect& rect) override {
    // With no current image context there is nothing to paint into, so nothing is drawn.
    auto c = ImageContext::current();
    if (!c) return;
    c->setFillColor(kRose);
    // The heart is inset by 1, leaving a one-point margin inside the rect.
    c->fillPath(heart(rect.insetBy(1, 1)));
  }
};

// The label gets no background, so whatever lies behind it shows through. The caller places it
// with the given frame.
std::shared_ptr<Label> label(const Rect& frame, const std::string& text, const Font& font, Color color) {
  auto l = std::make_shared<Label>(frame);
  l->setBackgroundColor(std::nullopt);
  l->setText(text);
  l->setFont(font);
  l->setTextColor(color);
  return l;
}

class ShareCardScreen : public ViewController {
 public:
  ShareCardScreen() { setTitle("分享纪念日"); }

  void viewDidLoad() override {
    auto root = view();
    root->setBackgroundColor(Color::hex(0xFFF0F5));

    // The card: rounded and clipped, with a thin outline.
    auto card = std::make_shared<View>(Rect(8, 8, 304, 176));
    card->setBackgroundColor(Color::whiteColor());
    card->layer()->setCornerRadius(12);
    // Clipping lets the 12-point radius trim the theme picture and anything else that reaches the
    // card's edges.
    card->setClipsToBounds(true);
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(Color::hex(0xE26D8F));
    root->addSubview(card);

    auto theme = std::make_shared<ImageView>(Rect(0, 0, 304, 88));
    theme->setImage(themePicture());
    theme->setContentMode(ViewContentMode::ScaleAspectFill);
    // Aspect fill can draw beyond the view's frame, so the image view also clips to its own
    // bounds.
    theme->setClipsToBounds(true);
    card->addSubview(theme);

    // The portrait frame spans y 58 to 114, straddling the theme's lower edge at y 88.
    auto face = std::make_shared<ImageView>(Rect(12, 58, 56, 56));
    face->setImage(portrait());
    face->setContentMode(ViewContentMode::ScaleAspectFill);
    // A radius of half the 56-point side turns the square into a circle, outlined in white.
    face->layer()->setCornerRadius(28);
    face->setClipsToBounds(true);
    face->layer()->setBorderWidth(2);
    face->layer()->setBorderColor(Color::whiteColor());
    card->addSubview(face);

    card->addSubview(label(Rect(78, 92, 214, 22), "我们在一起", Font::boldSystemFont(18), kInk));
    card->addSubview(label(Rect(78, 114, 214, 16), "2013-05-20", Font::systemFont(13), kGrey));
    auto words = label(Rect(12, 132, 280, 40), "今天是我们在一起的第1000天，愿以后的每一天都像今天一样美好。",
                       Font::systemFont(13), kGrey);
    // Two word-wrapped lines fit in the 40-point height.
    words->setNumberOfLines(2);
    words->setLineBreakMode(LineBreakMode::WordWrap);
    card->addSubview(words);

    // A badge tilted by a sixth of a right angle.
    auto badge = std::make_shared<View>(Rect(240, 12, 52, 22));
    badge->setBackgroundColor(kRose);
    // A radius of 11, half the 22-point height, gives the badge round ends.
    badge->layer()->setCornerRadius(11);
    auto badgeText = label(Rect(0, 0, 52, 22), "NEW", Font::boldSystemFont(12), Color::whiteColor());
    badgeText->setTextAlignment(TextAlignment::Center);
    badge->addSubview(badgeText);
    badge->setTransform(AffineTransform::rotation(std::numbers::pi / 12));
    card->addSubview(badge);

    // Never shown: a hidden red block over the card.
    auto hidden = std::make_shared<View>(Rect(8, 8, 304, 176));
    hidden->setBackgroundColor(Color::rgba(1, 0, 0));
    hidden->setHidden(true);
    root->addSubview(hidden);

    auto heartView = std::make_shared<HeartView>(Rect(12, 192, 32, 28));
    // With no background, only the heart drawn in drawRect shows.
    heartView->setBackgroundColor(std::nullopt);
    root->addSubview(heartView);
    auto days = label(Rect(52, 192, 256, 28), "已经 1000 天", Font::boldSystemFont(20),
                      Color::rgba(47 / 255.0, 145 / 255.0, 213 / 255.0));
    root->addSubview(days);

    auto note = std::make_shared<TextField>(Rect(8, 228, 304, 30));
    note->setBorderStyle(TextBorderStyle::RoundedRect);
    note->setFont(Font::systemFont(14));
    note->setPlaceholder("写点什么吧……");
    root->addSubview(note);

    auto secret = std::make_shared<TextField>(Rect(8, 266, 148, 28));
    secret->setBorderStyle(TextBorderStyle::Line);
    secret->setBackgroundColor(Color::whiteColor());
    secret->setFont(Font::systemFont(14));
    secret->setSecureTextEntry(true);
    secret->setText("secret");
    root->addSubview(secret);

    // A translucent group: the label does not let the blue show through twice.
    auto group = std::make_shared<View>(Rect(164, 266, 148, 28));
    group->setBackgroundColor(Color::hex(0x3C7DD9));
    group->layer()->setCornerRadius(6);
    group->setAlpha(0.5);
    auto groupText = label(Rect(0, 0, 148, 28), "半透明 alpha 0.5", Font::boldSystemFont(14), Color::whiteColor());
    groupText->setTextAlignment(TextAlignment::Center);
    group->addSubview(groupText);
    root->addSubview(group);

    auto text = std::make_shared<TextView>(Rect(8, 302, 304, 66));
    text->setBackgroundColor(Color::whiteColor());
    text->layer()->setCornerRadius(6);
    text->setFont(Font::systemFont(13));
    text->setTextColor(kInk);
    // One explicit line break, then a long line left for the text view to wrap.
    text->setText("Happy anniversary! 纪念日快乐！\nThe text view wraps long lines between words and between 汉字.");
    root->addSubview(text);

    auto share = std::make_shared<Button>(Rect(8, 376, 148, 32));
    // The 21 × 21 stretchable ground is stretched across the 148 × 32 frame.
    share->setBackgroundImage(buttonGround(), ControlState::Normal);
    share->setTitle("分享到空间", ControlState::Normal);
    share->setTitleColor(Color::whiteColor(), ControlState::Normal);
    root->addSubview(share);

    // The factory creates the rounded-rect button without a frame, so the frame is set afterwards.
    // The leading space in the title separates the text from the icon.
    auto parley = Button::buttonWithType(ButtonType::RoundedRect);
    parley->setFrame(Rect(164, 376, 148, 32));
    parley->setImage(heartIcon(), ControlState::Normal);
    parley->setTitle(" 发给Parley", ControlState::Normal);
    parley->setTitleColor(kRose, ControlState::Normal);
    parley->layer()->setBorderColor(kRose);
    root->addSubview(parley);
  }
};

}  // namespace

std::shared_ptr<Window> SampleScreen::show() {
  auto window = std::make_shared<Window>();
  window->setBackgroundColor(Color::whiteColor());
  // ShareCardScreen becomes the first screen of the navigation controller.
  auto navigation = std::make_shared<NavigationController>(std::make_shared<ShareCardScreen>());
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  // Views in a window otherwise lay out only on the next run-loop turn. Forcing the pass here
  // settles the frames before the window is returned.
  window->layoutIfNeeded();
  return window;
}

}  // namespace platform

/*
 * Implements the engine's process-wide singletons, each created on first request and held in this
 * file's static pointers. A repeating timer on the main run loop calls the director's mainLoop.
 * Each pass measures elapsed time, advances actions and then scheduled callbacks, and either swaps
 * in a pending scene or tears everything down. The GL view turns frame size and design resolution
 * into scale factors, which the director uses for window sizes, touch conversion and offscreen
 * rendering. Host touches flow from EAGLView through CCEGLView into design coordinates and on to
 * the touch dispatcher.
 */
#include "Game/engine/CCDirector.h"

#include <algorithm>
#include <filesystem>

#include "Game/engine/CCAction.h"
#include "Game/engine/CCNode.h"
#include "Game/engine/CCScheduler.h"
#include "Game/engine/CCTouch.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace cocos2d {

namespace {
// Constant-initialised, so that objects built by static initialisers anywhere find them.
CCDirector* g_director = nullptr;
CCDirectorCaller* g_caller = nullptr;
CCEGLView* g_view = nullptr;
EAGLView* g_eaglView = nullptr;
CCApplication* g_application = nullptr;
CCFileUtils* g_fileUtils = nullptr;
}  // namespace

// Director ---------------------------------------------------------------------

CCDirector* CCDirector::sharedDirector() {
  // Created on first use and kept for the process; in the code here, only
  // purgeSharedDirectorForTesting clears the pointer again.
  if (!g_director) g_director = new CCDirector();
  return g_director;
}

void CCDirector::purgeSharedDirectorForTesting() {
  // The caller is destroyed first so its timer cannot start another pass during teardown; this
  // runs even when no director exists.
  CCDirectorCaller::destroy();
  if (!g_director) return;
  CCDirector* d = g_director;
  d->purgeDirector();
  CCPoolManager::sharedPoolManager()->pop();
  // Cleared before the final release so that a later sharedDirector call builds a new director
  // instead of returning the released one.
  g_director = nullptr;
  d->release();
  CCEGLView::resetForTesting();
}

// The four helpers are created here and released only in the destructor, so their getters return
// them for the director's whole life.
CCDirector::CCDirector()
    : m_pScheduler(new CCScheduler()),
      m_pActionManager(new CCActionManager()),
      m_pTouchDispatcher(new CCTouchDispatcher()),
      m_pKeypadDispatcher(new CCKeypadDispatcher()) {}

CCDirector::~CCDirector() {
  CC_SAFE_RELEASE(m_pRunningScene);
  CC_SAFE_RELEASE(m_pNextScene);
  m_pTouchDispatcher->release();
  m_pKeypadDispatcher->release();
  m_pActionManager->release();
  m_pScheduler->release();
}

void CCDirector::runWithScene(CCScene* scene) {
  // Ignored when no scene is given or one is already running.
  if (!scene || m_pRunningScene) return;
  // The scene is only queued here; it enters on the next mainLoop pass, so getRunningScene stays
  // null until then.
  replaceScene(scene);
  startAnimation();
}

void CCDirector::replaceScene(CCScene* scene) {
  if (!scene) return;
  // Retaining before releasing the old pending scene keeps a scene passed twice in a row alive.
  // Replacing twice before a pass releases the first pending scene without it ever entering.
  scene->retain();
  CC_SAFE_RELEASE(m_pNextScene);
  m_pNextScene = scene;
}

// Deferred: mainLoop sees the flag at its next pass and runs purgeDirector instead of a frame.
void CCDirector::end() { m_bPurgeDirectorInNextLoop = true; }

void CCDirector::pause() { m_bPaused = true; }

void CCDirector::resume() {
  m_bPaused = false;
  // Forgetting the last time makes the first pass after resuming report a delta of 0 instead of
  // the whole paused span.
  m_bHaveLastTime = false;
}

void CCDirector::startAnimation() {
  m_bAnimating = true;
  m_bHaveLastTime = false;
  CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(m_dAnimationInterval);
  CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
}

void CCDirector::stopAnimation() {
  m_bAnimating = false;
  // Uses g_caller directly so that stopping never creates a caller that does not exist yet.
  if (g_caller) g_caller->stopMainLoop();
}

void CCDirector::setAnimationInterval(double seconds) {
  // Non-positive values are ignored. While animating, the caller's timer is restarted at the new
  // rate; otherwise the value waits for the next startAnimation.
  if (seconds <= 0) return;
  m_dAnimationInterval = seconds;
  if (m_bAnimating) {
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
    CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
  }
}

void CCDirector::setOpenGLView(CCEGLView* view) { m_pView = view; }

CCSize CCDirector::getWinSize() const {
  CCEGLView* view = m_pView ? m_pView : CCEGLView::sharedOpenGLView();
  CCSize design = view->getDesignResolutionSize();
  // Example: the default 640x960 frame with no design resolution gives 640x960; a 320x480 design
  // gives 320x480 whatever the frame.
  return design.width > 0 ? design : view->getFrameSize();
}

CCSize CCDirector::getWinSizeInPixels() const {
  CCSize s = getWinSize();
  // With a content scale factor of 2, a 320x480 win size gives 640x960 pixels.
  return {s.width * m_fContentScaleFactor, s.height * m_fContentScaleFactor};
}

CCSize CCDirector::getVisibleSize() const {
  return (m_pView ? m_pView : CCEGLView::sharedOpenGLView())->getVisibleSize();
}

CCPoint CCDirector::getVisibleOrigin() const {
  return (m_pView ? m_pView : CCEGLView::sharedOpenGLView())->getVisibleOrigin();
}

CCPoint CCDirector::convertToGL(const CCPoint& viewPoint) const {
  return (m_pView ? m_pView : CCEGLView::sharedOpenGLView())->viewToDesign(viewPoint);
}

CCPoint CCDirector::convertToUI(const CCPoint& glPoint) const {
  return (m_pView ? m_pView : CCEGLView::sharedOpenGLView())->designToView(glPoint);
}

void CCDirector::mainLoop() {
  // The retain and release bracket the whole pass, including purge and the pool drain.
  retain();
  if (m_bPurgeDirectorInNextLoop) {
    m_bPurgeDirectorInNextLoop = false;
    purgeDirector();
  } else {
    int64_t now = platform::Clock::now().time_since_epoch().count();
    // Clock counts are nanoseconds, so dividing by 1e9 gives seconds: 16,666,667 ns becomes about
    // 0.0167 s. A clock that steps backwards is clamped to 0, and the first pass after start or
    // resume reports 0.
    m_fDeltaTime = m_bHaveLastTime ? static_cast<float>(std::max<int64_t>(0, now - m_lastTime) / 1e9) : 0.0f;
    m_lastTime = now;
    m_bHaveLastTime = true;
    // Pausing freezes actions and scheduled callbacks only. Scene changes, the frame counter and
    // the pool drain still happen.
    if (!m_bPaused) {
      m_pActionManager->update(m_fDeltaTime);
      m_pScheduler->update(m_fDeltaTime);
    }
    // The change comes after the updates, so the old scene receives this pass's update and the new
    // one starts with the next pass.
    if (m_pNextScene) setNextScene();
    ++m_uTotalFrames;
  }
  CCPoolManager::sharedPoolManager()->pop();
  release();
}

void CCDirector::setNextScene() {
  CCScene* next = m_pNextScene;
  // Both slots are emptied before the callbacks run, so getRunningScene is null during onExit. The
  // reference retained by replaceScene carries over into m_pRunningScene.
  m_pNextScene = nullptr;
  if (CCScene* old = m_pRunningScene) {
    m_pRunningScene = nullptr;
    old->onExitTransitionDidStart();
    old->onExit();
    old->cleanup();
    old->release();
  }
  m_pRunningScene = next;
  next->onEnter();
  next->onEnterTransitionDidFinish();
}

void CCDirector::purgeDirector() {
  // Same exit order as setNextScene; a pending scene is released without ever entering.
  if (CCScene* old = m_pRunningScene) {
    m_pRunningScene = nullptr;
    old->onExitTransitionDidStart();
    old->onExit();
    old->cleanup();
    old->release();
  }
  CC_SAFE_RELEASE_NULL(m_pNextScene);
  stopAnimation();
  m_pTouchDispatcher->removeAllDelegates();
  m_pActionManager->removeAllActions();
  m_pScheduler->unscheduleAll();
  (m_pView ? m_pView : CCEGLView::sharedOpenGLView())->end();
}

std::shared_ptr<platform::Image> CCDirector::renderRunningScene() const {
  if (!m_pRunningScene) return nullptr;
  CCEGLView* view = m_pView ? m_pView : CCEGLView::sharedOpenGLView();
  CCSize frame = view->getFrameSize();
  // The frame is truncated to whole pixels, so 640.7 wide becomes 640; a zero or negative side
  // returns null.
  int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
  if (width <= 0 || height <= 0) return nullptr;
  auto context = platform::GraphicsContext::createBitmap(width, height);
  if (!context) return nullptr;
  // The black fill shows wherever the scaled design does not cover the frame.
  context->setFillColor(platform::Color::black());
  context->beginPath();
  context->addRect(platform::Rect(0, 0, width, height));
  context->fillPath();
  // Design space to the frame: scaled and centred as the resolution policy says.
  CCSize design = getWinSize();
  float sx = view->getScaleX(), sy = view->getScaleY();
  // Example: a 768x1024 frame with a 320x480 show-all design scales by about 2.133 to about
  // 682.7x1024, so the origin shifts about 42.7 in x and 0 in y.
  context->translateCTM((frame.width - design.width * sx) / 2, (frame.height - design.height * sy) / 2);
  context->scaleCTM(sx, sy);
  m_pRunningScene->visit(*context);
  return context->makeImage();
}

bool CCDirector::saveRunningSceneAsPNG(const std::string& path) const {
  auto image = renderRunningScene();
  if (!image) return false;
  auto png = image->pngData();
  if (!png) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // fclose runs even after a short write; true needs both a complete write and a successful close.
  bool ok = std::fwrite(png->data(), 1, png->size(), f) == png->size();
  return std::fclose(f) == 0 && ok;
}

// Caller -----------------------------------------------------------------------

CCDirectorCaller* CCDirectorCaller::sharedDirectorCaller() {
  if (!g_caller) g_caller = new CCDirectorCaller();
  return g_caller;
}

void CCDirectorCaller::destroy() {
  if (!g_caller) return;
  // Stopping before delete invalidates the timer whose callback captures this object.
  g_caller->stopMainLoop();
  delete g_caller;
  g_caller = nullptr;
}

void CCDirectorCaller::startMainLoop() {
  // Stopping first makes a restart replace the timer rather than leave two running at once.
  stopMainLoop();
  m_timer = platform::Timer::scheduled(platform::seconds(m_dInterval), true, [this] { doCaller(); },
                                       platform::RunLoop::main());
}

void CCDirectorCaller::stopMainLoop() {
  if (m_timer) m_timer->invalidate();
  m_timer.reset();
}

void CCDirectorCaller::setAnimationInterval(double seconds) {
  // Non-positive intervals are ignored, so the previous one stays (1/60 s by default).
  if (seconds > 0) m_dInterval = seconds;
}

bool CCDirectorCaller::isRunning() const { return m_timer && m_timer->isValid(); }

// Looks the director up on every pass instead of holding a pointer to it.
void CCDirectorCaller::doCaller(void*) { CCDirector::sharedDirector()->mainLoop(); }

// GL view ----------------------------------------------------------------------

CCEGLView* CCEGLView::sharedOpenGLView() {
  if (!g_view) g_view = new CCEGLView();
  return g_view;
}

void CCEGLView::resetForTesting() {
  // A later sharedOpenGLView call builds a fresh view with the default 640x960 frame.
  delete g_view;
  g_view = nullptr;
}

void CCEGLView::setFrameSize(float width, float height) {
  m_obFrameSize = {width, height};
  updateScale();
}

void CCEGLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  if (width <= 0 || height <= 0) return;
  m_obDesignSize = {width, height};
  m_ePolicy = policy;
  updateScale();
}

void CCEGLView::updateScale() {
  // Without a design resolution both scales stay 1, so design coordinates equal frame units.
  if (m_obDesignSize.width <= 0 || m_obDesignSize.height <= 0) {
    m_fScaleX = m_fScaleY = 1;
    return;
  }
  // Example: a 768x1024 frame with a 320x480 design gives 2.4 and about 2.133. No-border takes the
  // larger value for both axes, show-all the smaller, and exact-fit keeps both and stretches.
  m_fScaleX = m_obFrameSize.width / m_obDesignSize.width;
  m_fScaleY = m_obFrameSize.height / m_obDesignSize.height;
  if (m_ePolicy == kResolutionNoBorder) m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
  if (m_ePolicy == kResolutionShowAll) m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
}

CCSize CCEGLView::getVisibleSize() const {
  if (m_obDesignSize.width <= 0) return m_obFrameSize;
  // Under no-border this is the frame measured in design units: with the numbers above, 768/2.4 by
  // 1024/2.4, i.e. 320x426.7. The other policies report the full design size.
  if (m_ePolicy == kResolutionNoBorder) return {m_obFrameSize.width / m_fScaleX, m_obFrameSize.height / m_fScaleY};
  return m_obDesignSize;
}

CCPoint CCEGLView::getVisibleOrigin() const {
  // Only no-border crops, so the other policies and the no-design case give 0,0. Example above:
  // (0, (480-426.7)/2), about (0, 26.7).
  if (m_obDesignSize.width <= 0 || m_ePolicy != kResolutionNoBorder) return {};
  CCSize visible = getVisibleSize();
  return {(m_obDesignSize.width - visible.width) / 2, (m_obDesignSize.height - visible.height) / 2};
}

CCPoint CCEGLView::viewToDesign(const CCPoint& p) const {
  CCSize design = m_obDesignSize.width > 0 ? m_obDesignSize : m_obFrameSize;
  // The offsets centre the scaled design in the frame and go negative where no-border overflows:
  // 768x1024 with a 320x480 design at 2.4 gives offY = (1024-1152)/2 = -64.
  float offX = (m_obFrameSize.width - design.width * m_fScaleX) / 2;
  float offY = (m_obFrameSize.height - design.height * m_fScaleY) / 2;
  // Y flips because view points start at the top-left while design y grows upwards. View (384,
  // 512) maps to (160, 480 - 576/2.4) = (160, 240), the design centre.
  return {(p.x - offX) / m_fScaleX, design.height - (p.y - offY) / m_fScaleY};
}

CCPoint CCEGLView::designToView(const CCPoint& p) const {
  CCSize design = m_obDesignSize.width > 0 ? m_obDesignSize : m_obFrameSize;
  float offX = (m_obFrameSize.width - design.width * m_fScaleX) / 2;
  float offY = (m_obFrameSize.height - design.height * m_fScaleY) / 2;
  // The inverse of viewToDesign, using the same offsets and scales.
  return {p.x * m_fScaleX + offX, (design.height - p.y) * m_fScaleY + offY};
}

namespace {
void handleTouches(CCTouchDispatcher::Phase phase, int num, const int ids[], const float xs[], const float ys[]) {
  CCDirector* director = CCDirector::sharedDirector();
  // Each point is converted through the director's view before dispatch; a num of 0 dispatches
  // nothing.
  for (int i = 0; i < num; ++i) {
    director->getTouchDispatcher()->dispatch(phase, ids[i], director->convertToGL({xs[i], ys[i]}));
  }
}
}  // namespace

void CCEGLView::handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]) {
  handleTouches(CCTouchDispatcher::kBegan, num, ids, xs, ys);
}
void CCEGLView::handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]) {
  handleTouches(CCTouchDispatcher::kMoved, num, ids, xs, ys);
}
void CCEGLView::handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]) {
  handleTouches(CCTouchDispatcher::kEnded, num, ids, xs, ys);
}
void CCEGLView::handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[]) {
  handleTouches(CCTouchDispatcher::kCancelled, num, ids, xs, ys);
}
void CCEGLView::handleBackKey() {
  CCDirector::sharedDirector()->getKeypadDispatcher()->dispatchKeypadMSG(kTypeBackClicked);
}

// Host view --------------------------------------------------------------------

EAGLView* EAGLView::viewWithFrame(const CCRect& frame) {
  // Only one host view exists. Later calls move it to the new frame and resize the GL view's
  // frame, which recomputes its scales.
  if (!g_eaglView) g_eaglView = new EAGLView();
  g_eaglView->m_frame = frame;
  CCEGLView::sharedOpenGLView()->setFrameSize(frame.size.width, frame.size.height);
  return g_eaglView;
}

EAGLView* EAGLView::viewWithFrame(const CCRect& frame, const char*, unsigned int, bool, void*, bool, unsigned int) {
  return viewWithFrame(frame);
}

EAGLView* EAGLView::sharedEGLView() { return g_eaglView; }

// A single touch is passed as arrays of length one, built from the parameters' addresses.
void EAGLView::touchesBegan(int id, float x, float y) { CCEGLView::sharedOpenGLView()->handleTouchesBegin(1, &id, &x, &y); }
void EAGLView::touchesMoved(int id, float x, float y) { CCEGLView::sharedOpenGLView()->handleTouchesMove(1, &id, &x, &y); }
void EAGLView::touchesEnded(int id, float x, float y) { CCEGLView::sharedOpenGLView()->handleTouchesEnd(1, &id, &x, &y); }
void EAGLView::touchesCancelled(int id, float x, float y) {
  CCEGLView::sharedOpenGLView()->handleTouchesCancel(1, &id, &x, &y);
}

// Application ------------------------------------------------------------------

CCApplication::CCApplication() { g_application = this; }

CCApplication::~CCApplication() {
  // Clears the shared pointer only while it still names this instance, so deleting an older
  // application leaves a newer one shared.
  if (g_application == this) g_application = nullptr;
}

CCApplication* CCApplication::sharedApplication() { return g_application; }

int CCApplication::run() {
  applicationDidFinishLaunching();
  return 0;
}

// Goes straight to the director, creating it if needed.
void CCApplication::setAnimationInterval(double seconds) { CCDirector::sharedDirector()->setAnimationInterval(seconds); }

// Files ------------------------------------------------------------------------

CCFileUtils* CCFileUtils::sharedFileUtils() {
  if (!g_fileUtils) g_fileUtils = new CCFileUtils();
  return g_fileUtils;
}

void CCFileUtils::purgeFileUtils() {
  delete g_fileUtils;
  g_fileUtils = nullptr;
}

bool CCFileUtils::isFileExist(const std::string& path) const {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into false instead of an exception;
  // a directory is also false.
  return std::filesystem::is_regular_file(path, ec);
}

std::string CCFileUtils::fullPathForFilename(const std::string& name) const {
  // Empty names and names starting with a slash come back unchanged, with no lookup.
  if (name.empty() || name.front() == '/') return name;
  // A relative search path ("iphonehd", "config") lies inside the resource folder, never the
  // working directory.
  const std::filesystem::path bundle = platform::Sandbox::bundlePath();
  // A copy, so appending the bundle leaves m_searchPaths untouched. The search paths are tried in
  // order, and the bundle comes last.
  std::vector<std::string> roots = m_searchPaths;
  roots.push_back(bundle.string());
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const std::filesystem::path base =
        std::filesystem::path(root).is_absolute() ? std::filesystem::path(root) : bundle / root;
    std::string candidate = (base / name).string();
    // Example: search paths {"iphonehd"} and name "a.png" try bundle/iphonehd/a.png, then
    // bundle/a.png, and otherwise return "a.png".
    if (isFileExist(candidate)) return candidate;
  }
  return name;
}

// The trailing slash lets callers append a file name directly.
std::string CCFileUtils::getWritablePath() const { return platform::Sandbox::documentsPath() + "/"; }

}  // namespace cocos2d

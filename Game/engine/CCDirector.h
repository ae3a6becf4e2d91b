#pragma once
// The director (scenes and the frame loop), its caller on the main run loop, the application
// object, the GL view with its design resolution, file search paths and the host's headless view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/engine/CCGeometry.h"
#include "Game/engine/CCObject.h"

namespace platform {
class Image;
class Timer;
}  // namespace platform

namespace cocos2d {

class CCScene;
class CCScheduler;
class CCActionManager;
class CCTouchDispatcher;
class CCKeypadDispatcher;
class CCEGLView;

class CCDirector : public CCObject {
 public:
  static CCDirector* sharedDirector();
  // Drops the director and everything it holds (tests start from a fresh one).
  static void purgeSharedDirectorForTesting();

  void runWithScene(CCScene* scene);
  // Takes effect at the next pass: the running scene exits (and is cleaned up), then the new one enters.
  void replaceScene(CCScene* scene);
  // At the next pass: the running scene exits, the loop stops, the view ends.
  void end();
  void pause();
  void resume();
  bool isPaused() const { return m_bPaused; }
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return m_bAnimating; }
  void setAnimationInterval(double seconds);
  double getAnimationInterval() const { return m_dAnimationInterval; }
  void setDisplayStats(bool on) { m_bDisplayStats = on; }
  bool isDisplayStats() const { return m_bDisplayStats; }
  void setContentScaleFactor(float scale) { m_fContentScaleFactor = scale; }
  float getContentScaleFactor() const { return m_fContentScaleFactor; }
  void setDepthTest(bool) {}
  void setProjection(int) {}

  CCScene* getRunningScene() const { return m_pRunningScene; }
  CCScene* getNextScene() const { return m_pNextScene; }
  // The design size (the view's frame size when no design resolution is set).
  CCSize getWinSize() const;
  CCSize getWinSizeInPixels() const;
  CCSize getVisibleSize() const;
  CCPoint getVisibleOrigin() const;
  // A point of the view (origin at the top-left, frame units) in design coordinates.
  CCPoint convertToGL(const CCPoint& viewPoint) const;
  CCPoint convertToUI(const CCPoint& glPoint) const;

  void setOpenGLView(CCEGLView* view);
  CCEGLView* getOpenGLView() const { return m_pView; }
  CCScheduler* getScheduler() const { return m_pScheduler; }
  CCActionManager* getActionManager() const { return m_pActionManager; }
  CCTouchDispatcher* getTouchDispatcher() const { return m_pTouchDispatcher; }
  CCKeypadDispatcher* getKeypadDispatcher() const { return m_pKeypadDispatcher; }

  // One pass: the time since the last pass goes to the scheduler (not while paused), a pending
  // scene change or end happens, then the autorelease pool is drained.
  void mainLoop();
  unsigned int getTotalFrames() const { return m_uTotalFrames; }
  float getDeltaTime() const { return m_fDeltaTime; }

  // The running scene drawn at the view's frame size (null when nothing runs).
  std::shared_ptr<platform::Image> renderRunningScene() const;
  bool saveRunningSceneAsPNG(const std::string& path) const;

  ~CCDirector() override;

 private:
  CCDirector();
  void setNextScene();
  void purgeDirector();

  CCScene* m_pRunningScene = nullptr;
  CCScene* m_pNextScene = nullptr;
  CCEGLView* m_pView = nullptr;
  CCScheduler* m_pScheduler = nullptr;
  CCActionManager* m_pActionManager = nullptr;
  CCTouchDispatcher* m_pTouchDispatcher = nullptr;
  CCKeypadDispatcher* m_pKeypadDispatcher = nullptr;
  bool m_bPaused = false;
  bool m_bAnimating = false;
  bool m_bPurgeDirectorInNextLoop = false;
  bool m_bDisplayStats = false;
  bool m_bHaveLastTime = false;
  double m_dAnimationInterval = 1.0 / 60;
  int64_t m_lastTime = 0;  // nanoseconds of the platform clock
  float m_fDeltaTime = 0;
  float m_fContentScaleFactor = 1;
  unsigned int m_uTotalFrames = 0;
};

// Drives the director: a repeating timer on the main run loop, timed by the platform clock.
class CCDirectorCaller {
 public:
  static CCDirectorCaller* sharedDirectorCaller();
  static void destroy();
  void startMainLoop();
  void stopMainLoop();
  void setAnimationInterval(double seconds);
  bool isRunning() const;
  // One pass of the director.
  void doCaller(void* sender = nullptr);

 private:
  std::shared_ptr<platform::Timer> m_timer;
  double m_dInterval = 1.0 / 60;
};

enum ResolutionPolicy { kResolutionExactFit, kResolutionNoBorder, kResolutionShowAll, kResolutionUnKnown };

class CCEGLView {
 public:
  static CCEGLView* sharedOpenGLView();
  static void resetForTesting();

  void setFrameSize(float width, float height);
  const CCSize& getFrameSize() const { return m_obFrameSize; }
  // No-border: the design fills the frame at one scale, the overflow is cut evenly on both sides.
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  const CCSize& getDesignResolutionSize() const { return m_obDesignSize; }
  CCSize getVisibleSize() const;
  CCPoint getVisibleOrigin() const;
  float getScaleX() const { return m_fScaleX; }
  float getScaleY() const { return m_fScaleY; }
  bool isOpenGLReady() const { return m_obFrameSize.width > 0 && m_obFrameSize.height > 0; }
  void end() { m_bEnded = true; }
  bool isEnded() const { return m_bEnded; }
  void swapBuffers() {}

  // Input from the host view, in frame units with the origin at the top-left.
  void handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]);
  void handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]);
  void handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]);
  void handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[]);
  void handleBackKey();

  CCPoint viewToDesign(const CCPoint& viewPoint) const;
  CCPoint designToView(const CCPoint& designPoint) const;

 private:
  void updateScale();
  CCSize m_obFrameSize{640, 960};
  CCSize m_obDesignSize;
  ResolutionPolicy m_ePolicy = kResolutionUnKnown;
  float m_fScaleX = 1, m_fScaleY = 1;
  bool m_bEnded = false;
};

inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
inline constexpr unsigned int kEAGLDepthComponent16 = 33189;  // GL_DEPTH_COMPONENT16

// The host screen's view: it owns the GL view's frame and forwards touches. Headless: the
// surface options are accepted and ignored.
class EAGLView {
 public:
  static EAGLView* viewWithFrame(const CCRect& frame);
  static EAGLView* viewWithFrame(const CCRect& frame, const char* pixelFormat, unsigned int depthFormat,
                                 bool preserveBackbuffer, void* sharegroup, bool multiSampling,
                                 unsigned int numberOfSamples);
  static EAGLView* sharedEGLView();
  const CCRect& frame() const { return m_frame; }
  void touchesBegan(int id, float x, float y);
  void touchesMoved(int id, float x, float y);
  void touchesEnded(int id, float x, float y);
  void touchesCancelled(int id, float x, float y);

 private:
  CCRect m_frame;
};

class CCApplication {
 public:
  // The constructed instance becomes the shared one; safe in a static initialiser of any file.
  CCApplication();
  virtual ~CCApplication();
  static CCApplication* sharedApplication();
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;
  // Calls applicationDidFinishLaunching; the director caller then drives the frames.
  int run();
  void setAnimationInterval(double seconds);
};

class CCFileUtils {
 public:
  static CCFileUtils* sharedFileUtils();
  static void purgeFileUtils();
  void setSearchPaths(const std::vector<std::string>& paths) { m_searchPaths = paths; }
  void addSearchPath(const std::string& path) { m_searchPaths.push_back(path); }
  const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
  // The first existing file of that name under the search paths, then the bundle; the name
  // itself when absolute or found nowhere.
  std::string fullPathForFilename(const std::string& name) const;
  bool isFileExist(const std::string& path) const;
  std::string getWritablePath() const;

 private:
  std::vector<std::string> m_searchPaths;
};

}  // namespace cocos2d

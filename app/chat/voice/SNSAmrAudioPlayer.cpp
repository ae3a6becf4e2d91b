/*
 * Plays AMR voice clips through one shared player instance, with one SNSSoundPlayItem for each
 * request. A request creates an item with the next number and adds it to playItems_. Bytes are
 * converted and started at once. For an http or https address, the resource manager fetches the
 * clip, and its callback converts and starts the first item still loading from that address. Items
 * leave the list when they finish, are stopped or cannot start. Delegate callbacks may stop sounds
 * from inside, so each item's state is checked again after every call out.
 */
#include "app/chat/voice/SNSAmrAudioPlayer.h"

#include <algorithm>
#include <mutex>

#include "SNSLib/Foundation/SLConsole.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/voice/AmrVoiceFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/URL.h"

namespace {
// Guards only the creation and replacement of the shared instance; the player's own methods take
// no lock.
platform::Immortal<std::mutex> gSNSAmrAudioPlayerMutex;
platform::Immortal<std::shared_ptr<SNSAmrAudioPlayer>> gSNSAmrAudioPlayerInstance;
}  // namespace

std::shared_ptr<SNSAmrAudioPlayer> SNSAmrAudioPlayer::sharedPlayer() {
  std::lock_guard lock(*gSNSAmrAudioPlayerMutex);
  auto& instance = *gSNSAmrAudioPlayerInstance;
  // Created on first use. Later calls share the same instance until resetForTesting drops it.
  if (!instance) instance = std::make_shared<SNSAmrAudioPlayer>();
  return instance;
}

void SNSAmrAudioPlayer::resetForTesting() {
  std::shared_ptr<SNSAmrAudioPlayer> old;
  {
    std::lock_guard lock(*gSNSAmrAudioPlayerMutex);
    old = std::move(*gSNSAmrAudioPlayerInstance);
    gSNSAmrAudioPlayerInstance->reset();
  }
  // The old instance's players are stopped outside the lock, and its items are dropped without
  // telling their delegates.
  if (!old) return;
  for (const auto& item : old->playItems_) {
    if (item->player()) item->player()->stop();
  }
  old->playItems_.clear();
}

int32_t SNSAmrAudioPlayer::playSoundWithURL(const std::string& url, bool repeat, float volume,
                                            const Delegate& delegate) {
  auto item = std::make_shared<SNSSoundPlayItem>();
  // Numbers come from a counter kept by each instance, so a new instance made after
  // resetForTesting starts again from 0.
  item->setIdentifier(playerIndex_++);
  item->setUrl(url);
  item->setVolume(volume);
  item->setRepeat(repeat);
  item->setState(SNSSoundPlayItem::kStateLoading);
  item->setDelegate(delegate);
  // Listed before the address check so that endUnstarted can find and remove it while the caller
  // still gets a number.
  playItems_.push_back(item);
  const auto parsed = platform::URL::parse(url);
  if (!parsed || !parsed->isHTTP()) {
    // Clips are fetched over the web only, never from a file or another scheme.
    SLConsole::sllog("voice address refused (not http or https)");
    endUnstarted(item);
    return item->identifier();
  }
  // The manager answers through managerDidResourceLoaded or managerResourceIOErrorWithUrl, matched
  // by address.
  SLResourceManager::sharedManager()->requestResourceWithUrl(url, shared_from_this());
  return item->identifier();
}

int32_t SNSAmrAudioPlayer::playSoundWithData(platform::ByteView data, bool repeat, float volume,
                                             const Delegate& delegate) {
  auto item = std::make_shared<SNSSoundPlayItem>();
  item->setIdentifier(playerIndex_++);
  item->setVolume(volume);
  item->setRepeat(repeat);
  item->setDelegate(delegate);
  item->setPlayer(makePlayer(data, *item));
  item->setState(SNSSoundPlayItem::kStatePlaying);
  playItems_.push_back(item);
  start(item);
  return item->identifier();
}

std::shared_ptr<platform::AudioPlayer> SNSAmrAudioPlayer::makePlayer(platform::ByteView amr,
                                                                     const SNSSoundPlayItem& item) {
  const auto wave = waveDataFromAmrData(amr);
  platform::ErrorInfo error;
  // A failed conversion passes an empty view, and the resulting player fails preparation later in
  // start.
  auto player = platform::AudioPlayer::createWithData(wave ? platform::ByteView(*wave) : platform::ByteView(), &error);
  if (error.code != 0 || !wave)
    SLConsole::sllog("AVAudioPlayer ERROR, code: {}, desc: {}", error.code, error.localizedDescription);
  player->setDelegate(weak_from_this());
  if (item.repeat()) player->setNumberOfLoops(-1);
  player->setVolume(item.volume());
  return player;
}

void SNSAmrAudioPlayer::start(std::shared_ptr<SNSSoundPlayItem> item) {
  auto player = item->player();
  if (!player || !player->prepareToPlay()) {
    endUnstarted(item);
    return;
  }
  if (auto delegate = item->delegate()) delegate->playerWillStartPlayWithAudioIdentifier(*this, item->identifier(), item->url());
  // The delegate may have stopped the sound meanwhile.
  if (item->state() != SNSSoundPlayItem::kStatePlaying) return;
  // A failed play ends the item the same way as a failed preparation.
  if (!player->play()) endUnstarted(item);
}

void SNSAmrAudioPlayer::endUnstarted(std::shared_ptr<SNSSoundPlayItem> item) {
  item->setState(SNSSoundPlayItem::kStateEnded);
  std::erase(playItems_, item);
  // Told on the main queue, so the caller already holds the sound's number when it hears of it.
  auto self = shared_from_this();
  // Capturing `self` and `item` keeps both alive after the item has left the list.
  platform::DispatchQueue::main()->async([self, item] {
    if (auto delegate = item->delegate())
      delegate->playerDidFinishPlayWithAudioIdentifier(*self, item->identifier(), item->url());
  });
}

void SNSAmrAudioPlayer::stopAllSound() {
  // The list leaves first, so a delegate that starts a new sound while told keeps it.
  std::vector<std::shared_ptr<SNSSoundPlayItem>> items = std::move(playItems_);
  // Clears the moved-from vector, whose contents are otherwise unspecified.
  playItems_.clear();
  for (const auto& item : items) {
    // Items still loading are dropped without a state change, so a later download finds no loading
    // item and is ignored.
    if (item->state() == SNSSoundPlayItem::kStatePlaying) {
      if (item->player()) item->player()->stop();
      item->setState(SNSSoundPlayItem::kStateEnded);
    }
  }
  for (const auto& item : items) {
    // A delegate shared by several items hears once for each item.
    if (auto delegate = item->delegate()) delegate->playerDidStopAllSound(*this);
  }
}

bool SNSAmrAudioPlayer::stopSoundWithIdentifier(int32_t identifier) {
  auto it = std::find_if(playItems_.begin(), playItems_.end(),
                         [&](const auto& item) { return item->identifier() == identifier; });
  if (it == playItems_.end()) return false;
  auto item = *it;
  // Erased before stopping, so a finish callback from the stopped player finds no item and tells
  // no delegate.
  playItems_.erase(it);
  if (item->player()) item->player()->stop();
  item->setState(SNSSoundPlayItem::kStateEnded);
  return true;
}

bool SNSAmrAudioPlayer::stopSoundWithUrl(const std::string& url) {
  auto it = std::find_if(playItems_.begin(), playItems_.end(), [&](const auto& item) { return item->url() == url; });
  if (it == playItems_.end()) return false;
  // Identifiers are unique, so this stops the same item that the address matched.
  return stopSoundWithIdentifier((*it)->identifier());
}

bool SNSAmrAudioPlayer::hasSoundWithIdentifier(int32_t identifier) const {
  return audioStateWithIdentifier(identifier) != 0;
}

bool SNSAmrAudioPlayer::hasSoundWithUrl(const std::string& url) const { return audioStateWithUrl(url) != 0; }

int32_t SNSAmrAudioPlayer::audioStateWithIdentifier(int32_t identifier) const {
  for (const auto& item : playItems_) {
    if (item->identifier() == identifier) return item->state();
  }
  return 0;
}

int32_t SNSAmrAudioPlayer::audioStateWithUrl(const std::string& url) const {
  for (const auto& item : playItems_) {
    if (item->url() == url) return item->state();
  }
  return 0;
}

bool SNSAmrAudioPlayer::managerDidResourceLoaded(SLResourceManager& /*manager*/,
                                                 const std::shared_ptr<SLResource>& res) {
  if (!res) return true;
  // The first sound still loading from this address: two sounds of one address each get one of
  // the cache's answers.
  auto it = std::find_if(playItems_.begin(), playItems_.end(), [&](const auto& item) {
    // Items already playing from the same address are skipped, so repeated answers for one address
    // start successive loading sounds.
    return item->state() == SNSSoundPlayItem::kStateLoading && item->url() == res->url;
  });
  if (it == playItems_.end()) return true;
  auto item = *it;
  item->setPlayer(makePlayer(res->data, *item));
  item->setState(SNSSoundPlayItem::kStatePlaying);
  if (auto delegate = item->delegate())
    delegate->playerDidFinishLoadingAudioDataWithIdentifier(*this, item->identifier(), item->url());
  // The delegate may have stopped the sound while it was told of the load.
  if (item->state() != SNSSoundPlayItem::kStatePlaying) return true;
  start(item);
  return true;
}

bool SNSAmrAudioPlayer::managerResourceIOErrorWithUrl(SLResourceManager& /*manager*/, const std::string& url) {
  auto it = std::find_if(playItems_.begin(), playItems_.end(), [&](const auto& item) {
    return item->state() == SNSSoundPlayItem::kStateLoading && item->url() == url;
  });
  // Each error report ends only the first loading sound of that address.
  if (it != playItems_.end()) endUnstarted(*it);
  return true;
}

std::shared_ptr<SNSSoundPlayItem> SNSAmrAudioPlayer::itemWithPlayer(const platform::AudioPlayer& player) const {
  for (const auto& item : playItems_) {
    // Matched by the identity of the player object.
    if (item->player().get() == &player) return item;
  }
  return nullptr;
}

void SNSAmrAudioPlayer::audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool /*successfully*/) {
  auto item = itemWithPlayer(player);
  if (!item) return;
  item->setState(SNSSoundPlayItem::kStateEnded);
  // The delegate is told while the item is still listed with state ended. Removal is by value, so
  // it still works if the delegate changed the list.
  if (auto delegate = item->delegate())
    delegate->playerDidFinishPlayWithAudioIdentifier(*this, item->identifier(), item->url());
  std::erase(playItems_, item);
}

void SNSAmrAudioPlayer::audioPlayerBeginInterruption(platform::AudioPlayer& player) { player.pause(); }

void SNSAmrAudioPlayer::audioPlayerEndInterruption(platform::AudioPlayer& player) {
  // Resumes only a sound that is still listed, so a sound stopped during the interruption stays
  // silent.
  if (itemWithPlayer(player)) player.play();
}

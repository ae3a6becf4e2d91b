#pragma once
// The factories of the chat's interact, poke and quick-reply rows:
//   THInteractMessageCellFactory    type 2: measured and drawn exactly as text;
//   THPokeMessageCellFactory        type 4: the poke's picture and line without bubble, 200 × 50;
//   THQuickReplyMessageCellFactory  type 5: the status's picture and text without bubble, 200 × 50.
// A poke's content is "count|line|picture address": a missing line reads kDefaultPokeText, a
// missing or unusable address shows kPokeIcon.

#include <memory>
#include <string>
#include <vector>

#include "app/chat/cells/THContentCellFactories.h"

class THSystemMessageView;

class THInteractMessageCellFactory : public THTextMessageCellFactory {
 public:
  THInteractMessageCellFactory();
};

// What the poke and quick-reply factories share: the content view from its interface file.
class THSystemMessageCellFactory : public THMessageCellFactory {
 public:
  THSystemMessageCellFactory(int32_t messageType);
  platform::Size sizeOfMessage(THMessage& message) override;
  void loadInterfaceFile(const std::string& name) override;

  // Outlet, cleared after every use.
  std::shared_ptr<THSystemMessageView> tvSystemMessageView;

 protected:
  std::shared_ptr<THSystemMessageView> takeSystemMessageView();
};

class THPokeMessageCellFactory : public THSystemMessageCellFactory {
 public:
  static constexpr const char* kDefaultPokeText = "我想你了^_^";
  static constexpr const char* kPokeIcon = "poke_icon.png";

  THPokeMessageCellFactory();
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;
  // The content's fields, split at "|".
  static std::vector<std::string> pokeFields(const std::string& content);
};

class THQuickReplyMessageCellFactory : public THSystemMessageCellFactory {
 public:
  THQuickReplyMessageCellFactory();
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;
};

#pragma once
// The whole engine surface the game is written against.

#include "Game/engine/CCAction.h"
#include "Game/engine/CCDirector.h"
#include "Game/engine/CCGeometry.h"
#include "Game/engine/CCLabel.h"
#include "Game/engine/CCMenu.h"
#include "Game/engine/CCNode.h"
#include "Game/engine/CCObject.h"
#include "Game/engine/CCScheduler.h"
#include "Game/engine/CCScrollView.h"
#include "Game/engine/CCSprite.h"
#include "Game/engine/CCTouch.h"
#include "Game/engine/CCUserDefault.h"
#include "Game/engine/SimpleAudioEngine.h"

#pragma once
// The story goal's part for each kind of mission, one file each (StoryFight, StoryGoldBars,
// StoryExplosions, StoryStunt): what to do at a look once the mission is under way. The
// story goal (StoryGoal.cpp) walks to the start point and fetches a weapon first.

#include "platform/Engine.h"

class Pilot;
class PlayerCharacter;

/// One look at a mission under way.
struct StoryLook {
  Pilot& p;
  PlayerCharacter& pc;
  GameObject& objects;  // the mission's own objects
  Vec3 here;            // the player
  Vec3 group;           // where the mission's objects stand
  int number;           // the mission's number, counting from 1
  double& nothingSince;  // the story goal's: since when nothing was left to do here
};

/// At the mission's place with nothing left to do there: after a while the mission is dropped
/// until the scene loads again (a trip to the menu soon brings its objects back).
void NothingLeftHere(StoryLook& look);

/// Fights the mission's enemies.
void FightStoryEnemies(StoryLook& look);
/// Collects the mission's gold bars.
void CollectStoryGoldBars(StoryLook& look);
/// Blows up the mission's objects and cars.
void BlowUpStoryObjects(StoryLook& look);
/// Finds a car and drives it to the stunt trophy.
void DriveToStoryStunt(StoryLook& look);

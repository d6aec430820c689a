#pragma once
// Watches a running session after every frame, prints one line per notable event, and sums up
// the session at the end. Everything it prints before the performance section follows from
// the seed and the options alone, so two runs with the same ones print the same lines.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kits/ads/AdsSystem.h"
#include "platform/Handle.h"
#include "platform/World.h"
#include "runtime/LogCapture.h"

class MissionProgress;
class GameManager;

struct SessionTotals {
  int policeKilled = 0, swatKilled = 0, mafiaKilled = 0;
  int vehiclesExploded = 0, policeCarsExploded = 0, ambulancesExploded = 0;
  int storyMissions = 0, sideMissions = 0;
  int deaths = 0, maxStars = 0;
  int bubbles = 0, sushiChallenges = 0, coinsCollected = 0;
  int sceneLoads = 0;
  /// Error lines that report an ad the network failed to show (an outcome, not a fault).
  int failedAdLines = 0;
  std::map<std::string, int> ads;  // by kind
};

class SessionReport {
 public:
  /// Prints to `out`; without `events` only the summary (no line per event).
  SessionReport(World& world, AdsSystem& ads, LogCapture& log, std::FILE* out, bool events = true);
  /// Looks at the world after a frame and prints what changed.
  void AfterFrame();
  /// Prints the summary (deterministic part).
  void PrintSummary(long long frames, double simulatedSeconds);
  const SessionTotals& Totals() const { return totals_; }
  /// Error lines seen so far that are not the ads manager's report of a failed show.
  size_t FaultLines() const;

 private:
  void Line(const std::string& text);
  World& world_;
  AdsSystem& ads_;
  LogCapture& log_;
  std::FILE* out_;
  bool events_ = true;
  SessionTotals totals_;

  int scene_ = -1;
  Ref<MissionProgress> progress_;
  int lastPolice_ = 0, lastSwat_ = 0, lastMafia_ = 0, lastCars_ = 0, lastPoliceCars_ = 0, lastAmbulances_ = 0,
      lastCoins_ = 0;
  Ref<GameManager> manager_;
  int lastSideMission_ = 0, lastStars_ = 0;
  int lastStory_ = 0;
  bool wasDead_ = false;
  int lastBubbles_ = 0, lastSushi_ = 0;
  size_t adsSeen_ = 0;
  size_t logSeen_ = 0;
};

/*
 * Maps a video's result to one log line; with no default case, a value outside the enumerators
 * logs nothing.
 */
#include "monetisation/RewardedVideo.h"

void LogShowResult(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      Log::Error(kFailedShowLine);
      break;
    case ShowResult::Skipped:
      Log::Info("The ad was skipped before reaching the end.");
      break;
    case ShowResult::Finished:
      Log::Info("The ad was successfully shown.");
      break;
  }
}

#pragma once
// A world with the simulated ad network, the application services, the real HTTP client and
// a loopback server that serves the remote document and pictures and counts requests.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kits/ads/AdsSystem.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Engine.h"
#include "runtime/app/ApplicationServices.h"
#include "runtime/net/HttpSystem.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TestWorld.h"

namespace monetisation_test {

/// A remote document's members, in order.
using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

/// One JSON object of string members.
inline std::string Document(const Members& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ", ";
    out += JsonString(key) + ": " + JsonString(value);
  }
  return out + "}";
}

/// The members with `key` replaced (or removed when value is nullptr).
inline Members With(Members members, const std::string& key, const char* value) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first != key) continue;
    if (value)
      it->second = value;
    else
      members.erase(it);
    return members;
  }
  if (value) members.emplace_back(key, value);
  return members;
}

// GameManagerAdsTest (tests/core) names these through this namespace.
using ::LoopbackHttpSettings;
using ::LoopbackServer;

/// Ad settings with fixed outcomes: both placements ready and finishing after one second.
inline AdsSettings FixedAds() {
  AdsSettings s;
  s.placements = {
      {std::string(Advertisement::DefaultPlacementId), {true, ShowResult::Finished, 1.0}},
      {std::string(RewardedPlacementId), {true, ShowResult::Finished, 1.0}},
  };
  return s;
}

class MonetisationTest : public ::testing::Test {
 protected:
  MonetisationTest() {
    Http::SetClient(&http);
    MonetisationSettings::documentUrl = server.Url("/config.json");
  }
  ~MonetisationTest() override { MonetisationSettings::documentUrl.clear(); }

  /// Runs frames until the routines are done: a house ad switched on by a request starts its
  /// own routine a frame later.
  void Settle(double wallSeconds = 10) { SettleRoutines(t, wallSeconds); }

  std::vector<std::string> Info() { return t.log().Messages(LogLevel::Info); }

  LoopbackServer server;
  TestWorld t;
  ApplicationServices app;
  AdsSystem ads{t.world(), FixedAds()};
  HttpSystem http{LoopbackHttpSettings()};
};

}  // namespace monetisation_test

#pragma once
// The remote configuration document as the ads manager reads it: the interstitial mix and the
// two network switches.

#include <array>
#include <string>

#include "platform/net/JsonMapping.h"

struct MyData1 {
  std::string TotalInterstitialPerc;
  std::string HouseInterstitialPerc;
  std::string UsingAppLovin;
  std::string RewardedAppLovin;

  static constexpr auto JsonKeys() {
    return std::array{
        JsonKey<MyData1>{"TotalInterstitialPerc", &MyData1::TotalInterstitialPerc},
        JsonKey<MyData1>{"HouseInterstitialPerc", &MyData1::HouseInterstitialPerc},
        JsonKey<MyData1>{"UsingAppLovin", &MyData1::UsingAppLovin},
        JsonKey<MyData1>{"RewardedAppLovin", &MyData1::RewardedAppLovin},
    };
  }
};

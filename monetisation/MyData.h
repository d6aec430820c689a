#pragma once
// The remote configuration document as the house ad reads it: nine strings, each filled from
// the member of the same name (empty when the member is missing or not a string).

#include <array>
#include <string>

#include "platform/net/JsonMapping.h"

struct MyData {
  std::string IsEnabled;
  std::string AppTitle;
  std::string IconUrl;
  std::string InterstitialSpriteUrl;
  std::string Id;
  std::string Text;
  std::string FRate;
  std::string TotalInterstitialPerc;
  std::string HouseInterstitialPerc;

  static constexpr auto JsonKeys() {
    return std::array{
        JsonKey<MyData>{"IsEnabled", &MyData::IsEnabled},
        JsonKey<MyData>{"AppTitle", &MyData::AppTitle},
        JsonKey<MyData>{"IconUrl", &MyData::IconUrl},
        JsonKey<MyData>{"InterstitialSpriteUrl", &MyData::InterstitialSpriteUrl},
        JsonKey<MyData>{"Id", &MyData::Id},
        JsonKey<MyData>{"Text", &MyData::Text},
        JsonKey<MyData>{"FRate", &MyData::FRate},
        JsonKey<MyData>{"TotalInterstitialPerc", &MyData::TotalInterstitialPerc},
        JsonKey<MyData>{"HouseInterstitialPerc", &MyData::HouseInterstitialPerc},
    };
  }
};

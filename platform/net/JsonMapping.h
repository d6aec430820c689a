#pragma once
// Mapping a JSON document onto a plain record of strings by field name.
//
// The text must be exactly one JSON object (whitespace around it is fine). Its members are
// matched to the record's keys exactly and case-sensitively; members no key names are
// ignored (a case variant too); a key without a member leaves its field empty. A member
// whose value is not a string (number, bool, null, array, object) leaves its field empty:
// the document still maps. When a key occurs twice the last occurrence decides.
//
// Anything else "cannot be mapped": MapJson returns false and leaves every field as it was.
// That covers an empty text, arrays, numbers, garbage, two objects in a row, invalid UTF-8, NUL bytes,
// a text over the byte limit (refused before parsing) and nesting deeper than the depth
// limit (refused while parsing, without building a tree). Never throws on bad input.
//
// A record declares its keys once:
//
//   struct MyData1 {
//     std::string TotalInterstitialPerc, HouseInterstitialPerc, UsingAppLovin, RewardedAppLovin;
//     static constexpr auto JsonKeys() {
//       return std::array{JsonKey<MyData1>{"TotalInterstitialPerc", &MyData1::TotalInterstitialPerc}, ...};
//     }
//   };
//   MyData1 d;
//   if (!MapJson(text, d)) ...

#include <array>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

struct JsonMapLimits {
  /// Longest text accepted, checked before parsing.
  size_t maxBytes = size_t{1} << 20;
  /// Deepest nesting accepted; the document's object is depth 1.
  int maxDepth = 32;
};

/// One string field and the key it is read from.
struct JsonStringField {
  std::string_view key;
  std::string* target = nullptr;
};

/// Maps text onto the fields: on true every field holds its member's string or is empty; on
/// false none was touched. `error` (optional) receives why it could not be mapped.
bool MapJson(std::string_view text, std::span<const JsonStringField> fields, const JsonMapLimits& limits = {},
             std::string* error = nullptr);

inline bool MapJson(std::string_view text, std::initializer_list<JsonStringField> fields,
                    const JsonMapLimits& limits = {}, std::string* error = nullptr) {
  return MapJson(text, std::span<const JsonStringField>(fields.begin(), fields.size()), limits, error);
}

/// A record's key and the string member it fills.
template <class T>
struct JsonKey {
  std::string_view key;
  std::string T::*member = nullptr;
};

/// A record that lists its keys in a static JsonKeys() returning a std::array of JsonKey<T>.
template <class T>
concept JsonRecord = requires {
  { T::JsonKeys()[0] } -> std::convertible_to<JsonKey<T>>;
};

/// Maps text onto every key the record declares (same rules as above).
template <JsonRecord T>
bool MapJson(std::string_view text, T& record, const JsonMapLimits& limits = {}, std::string* error = nullptr) {
  const auto keys = T::JsonKeys();
  std::array<JsonStringField, std::tuple_size_v<decltype(keys)>> fields;
  for (size_t i = 0; i < keys.size(); ++i) fields[i] = {keys[i].key, &(record.*keys[i].member)};
  return MapJson(text, std::span<const JsonStringField>(fields), limits, error);
}

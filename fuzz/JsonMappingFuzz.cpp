// MapJson against nlohmann's tree parser on the same text: both must agree on whether the
// text maps and on every field's value; a refused text must leave the fields untouched.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/JsonMapping.h"

namespace {

// Used by the mapper and by the tree check below, so both sides judge a text by the same bounds.
constexpr JsonMapLimits kLimits{.maxBytes = 4096, .maxDepth = 8};
constexpr std::string_view kKeys[] = {"IsEnabled", "Id", "TotalInterstitialPerc", "a", ""};
constexpr size_t kFieldCount = std::size(kKeys);

// Levels of nested containers: a scalar is 0, {} is 1 and {"a":[1]} is 2.
int Depth(const nlohmann::json& j) {
  if (!j.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : j) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string values[kFieldCount];
  JsonStringField fields[kFieldCount];
  for (size_t i = 0; i < kFieldCount; ++i) {
    // A non-empty mark, so that even clearing a field on a refused text is noticed.
    values[i] = "untouched";
    fields[i] = {kKeys[i], &values[i]};
  }
  std::string error;
  const bool mapped = MapJson(text, fields, kLimits, &error);

  Check(mapped == error.empty());
  if (!mapped)
    for (const auto& v : values) Check(v == "untouched");

  const auto tree = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  // The tree parser knows none of these limits, and it takes a NUL as the end of input, so they
  // are tested separately here.
  const bool treeMaps = size <= kLimits.maxBytes && text.find('\0') == std::string_view::npos && !tree.is_discarded() &&
                        tree.is_object() && Depth(tree) <= kLimits.maxDepth;
  Check(mapped == treeMaps);
  if (mapped) {
    for (size_t i = 0; i < kFieldCount; ++i) {
      const std::string key(kKeys[i]);
      const auto it = tree.find(key);
      // A missing key or a non-string value must give an empty string, not a refusal: {"a":1}
      // maps. Of repeated keys the tree keeps the last.
      const std::string expected = it != tree.end() && it->is_string() ? it->get<std::string>() : "";
      Check(values[i] == expected);
    }
  }
  return 0;
}

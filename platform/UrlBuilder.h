#pragma once
// Building links from values that come from outside (a remote document, the application's
// identifier): each value is percent-encoded so that it can never end the query value it is
// put into, start another parameter or a fragment.

#include <string>
#include <string_view>

namespace Url {

/// RFC 3986 unreserved characters: ALPHA / DIGIT / "-" / "." / "_" / "~".
constexpr bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace Url

/// Keeps the unreserved characters and writes every other byte as %XX (upper-case hex).
inline std::string PercentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (Url::IsUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

/// `base` (which ends in "key=") followed by the encoded value.
inline std::string AppendQueryValue(std::string_view base, std::string_view value) {
  std::string out(base);
  out += PercentEncode(value);
  return out;
}

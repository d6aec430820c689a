/*
 * Works out the address of the configuration document: a non-empty setting is returned unchanged,
 * otherwise the shipped path is built under the assets folder and encoded.
 */
#include "monetisation/MonetisationSettings.h"

#include <filesystem>
#include <system_error>

#include "platform/UrlBuilder.h"
#include "platform/World.h"

std::string MonetisationSettings::FileUrl(const std::string& absolutePath) {
  std::string url = "file://";
  for (char ch : absolutePath) {
    if (ch == '/')
      url.push_back(ch);
    else
      url += PercentEncode(std::string_view(&ch, 1));
  }
  return url;
}

std::string MonetisationSettings::DocumentUrl() {
  if (!documentUrl.empty()) return documentUrl;
  const std::filesystem::path folder = World::HasCurrent() ? World::Current().AssetsFolder() : "assets";
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder / ShippedDocumentPath, ec);
  if (ec) absolute = folder / ShippedDocumentPath;
  // generic_string() uses '/' as separator, which FileUrl leaves unencoded.
  return FileUrl(absolute.lexically_normal().generic_string());
}

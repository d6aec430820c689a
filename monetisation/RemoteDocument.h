#pragma once
// What GetJSON and AdsManager share about the remote configuration document: fetching and
// reading it, reading its numbers, and opening store pages for the package ids it names.

#include <memory>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/net/Http.h"
#include "platform/net/JsonMapping.h"

/// Starts the download of the document: from `sceneUrl` when a scene sets one, else from the
/// shared setting (MonetisationSettings), which alone may be a file:// address.
std::shared_ptr<HttpRequest> RequestRemoteDocument(const std::string& sceneUrl);

/// Takes a finished download of the document: its text goes to `json` and is mapped onto
/// `record`. False when there is nothing to apply: a failed download (no text) leaves `json`
/// and `record` as they were (and logs a warning with the address and the reason); a text
/// that does not map is kept in `json` alone.
template <class Record>
bool ReadRemoteDocument(const HttpRequest& request, std::string& json, Record& record) {
  if (!request.Succeeded()) {
    Log::Warning("The remote document {} could not be downloaded: {}", Quoted(request.url), request.error);
    return false;
  }
  if (request.text.empty()) return false;
  json = request.text;
  return MapJson(json, record);
}

/// Reads a number of the document. The value must be a decimal integer that fits 32 bits,
/// optionally signed ('+' or '-') and surrounded by ASCII spaces, tabs or line breaks: " 5"
/// reads 5, "-3" reads -3. Anything else reads 0: missing or empty, "12abc", "1.5", "0x10",
/// "5%" and a number outside the 32-bit range such as "99999999999". Never throws.
int ParseRemoteInt(std::string_view value);

/// A plain package name: non-empty, only ASCII letters, digits, dots and underscores.
bool IsPlainPackageId(std::string_view id);

/// Opens the store's web details page of a package. An id that is not a plain package name
/// opens nothing and logs a warning naming `who` (the id itself is not logged).
void OpenStorePage(std::string_view id, std::string_view who);

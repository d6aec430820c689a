// The Http facade: forwards to the installed client.

#include "platform/net/Http.h"

namespace {
HttpClient* g_client = nullptr;

// The caller gets a non-null request in either case: with no client it has already failed when it
// is returned.
std::shared_ptr<HttpRequest> Get(std::string url, HttpBody body, HttpOptions options) {
  auto request = std::make_shared<HttpRequest>(std::move(url), body, options);
  if (g_client)
    g_client->Start(request);
  else
    request->Fail("no HTTP client is installed");
  return request;
}
}  // namespace

std::shared_ptr<HttpRequest> Http::GetText(std::string url, HttpOptions options) {
  return Get(std::move(url), HttpBody::Text, options);
}

std::shared_ptr<HttpRequest> Http::GetBytes(std::string url, HttpOptions options) {
  return Get(std::move(url), HttpBody::Bytes, options);
}

std::shared_ptr<HttpRequest> Http::GetPicture(std::string url, int64_t maxPixels) {
  // A maxPixels above 0 is what makes HttpSystem decode the body into `picture`; with 0 or less
  // the raw bytes are delivered instead.
  return Get(std::move(url), HttpBody::Bytes, HttpOptions{.allowFile = false, .pictureMaxPixels = maxPixels});
}

// The pointer is not owned, so it must be replaced or cleared before the client is destroyed.
void Http::SetClient(HttpClient* client) { g_client = client; }

HttpClient* Http::Client() { return g_client; }

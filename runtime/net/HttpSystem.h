#pragma once
// The HTTP client behind Http, on libcurl.
//
// One worker thread runs every transfer through one curl multi handle; it sleeps in
// curl_multi_poll and Start() wakes it. Results are written into the request and published
// with MarkDone, so the main thread never waits: a routine blocked on a download resumes in
// the first routine pass after it ended.
//
// What is fetched: http and https, for the address and for every redirect; file:// only when
// the request's options allow it (never through a redirect). TLS peers are always verified.
// A request fails (empty body, a reason in `error`) on: a refused scheme or an unreadable
// address, no connection, a timeout or a transfer slower than the low-speed limit, more
// redirects than allowed, a body larger than the limit of its kind (counted as it arrives,
// with or without a Content-Length), any HTTP status outside 200-299, and a picture asked to
// be decoded that is too large or does not decode (decoded on the worker thread).
//
// Life: install with Http::SetClient(&system) on the main thread, and destroy it there. The
// destructor uninstalls it, cancels what is still running (those requests are done with an
// error) and joins the worker. A request that nobody holds any more is cancelled at the
// worker's next wake-up.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/Http.h"

/// The limits of every transfer (settings; the defaults suit a phone on a slow network).
struct HttpSettings {
  /// Time allowed to connect (name lookup and TLS handshake included).
  std::chrono::milliseconds connectTimeout{10'000};
  /// Time allowed for the whole transfer, redirects included.
  std::chrono::milliseconds totalTimeout{30'000};
  /// A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime is aborted.
  long lowSpeedBytesPerSecond = 100;
  std::chrono::seconds lowSpeedTime{15};
  /// Redirects followed before the request fails.
  long maxRedirects = 3;
  /// Largest body of a Text request (documents).
  size_t maxTextBytes = size_t{1} << 20;
  /// Largest body of a Bytes request (pictures).
  size_t maxBinaryBytes = size_t{8} << 20;
  /// Use the proxy named by the environment (http_proxy...); false: always connect directly.
  bool environmentProxy = true;
  std::string userAgent = "CityGame/1.0";
};

class HttpSystem final : public HttpClient {
 public:
  explicit HttpSystem(HttpSettings settings = {});
  ~HttpSystem() override;
  HttpSystem(const HttpSystem&) = delete;
  HttpSystem& operator=(const HttpSystem&) = delete;

  /// Checks the address at once (a refused one is done before this returns), then queues it.
  /// Any thread.
  void Start(std::shared_ptr<HttpRequest> request) override;

  const HttpSettings& Settings() const;
  /// Requests queued or running (diagnostics).
  size_t ActiveTransfers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

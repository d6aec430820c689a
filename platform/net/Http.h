#pragma once
// HTTP GET of a text or a picture, waited for by a routine:
//
//   auto r = Http::GetText(url);
//   co_await WaitForJob(r);
//   if (r->text.empty()) co_return;  // failed: r->error says why
//
// The download runs in the background; the routine resumes on the main thread once it has
// ended. Read the results only after IsDone(). Only http and https addresses are fetched, and
// redirects may only lead to http or https; `file://` needs HttpOptions::allowFile.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Routine.h"
#include "platform/net/ImageDecode.h"

/// What the caller asks of one request.
struct HttpOptions {
  /// Also accept a `file://` address. Only for addresses that come from a setting (an offline
  /// default), never for one read from a downloaded document. Redirects never lead to files.
  bool allowFile = false;
  /// For a Bytes request: decode the body as a PNG or JPEG picture into `picture` on the
  /// download's own thread, refusing (as a failed request) one of more pixels than this, read
  /// from its header before decoding, or one that does not decode. 0: no decoding.
  int64_t pictureMaxPixels = 0;
};

/// What a request returns, kept by the body it asked for.
enum class HttpBody : uint8_t {
  Text,   ///< the body goes to `text` (size limit for documents)
  Bytes,  ///< the body goes to `bytes` (size limit for pictures)
};

/// One GET; a JobState that is done once the download has ended, well or not.
class HttpRequest : public JobState {
 public:
  HttpRequest(std::string url, HttpBody body, HttpOptions options)
      : url(std::move(url)), body(body), options(options) {}

  const std::string url;
  const HttpBody body;
  const HttpOptions options;

  // Results, written before MarkDone.
  /// The body of a Text request; empty on any failure.
  std::string text;
  /// The body of a Bytes request; empty on any failure.
  std::vector<uint8_t> bytes;
  /// The decoded picture of a request with pictureMaxPixels (its `bytes` are then left empty).
  DecodedImage picture;
  /// The final HTTP status (after redirects); 0 when no response came (or for file://).
  long status = 0;
  /// Empty on success; otherwise why it failed (timeout, too large, refused scheme, HTTP 404...).
  std::string error;

  std::string Describe() const override { return "the download of " + url; }

  /// Done and without error.
  bool Succeeded() const { return IsDone() && error.empty(); }

  /// Fills the failure results and marks the request done (for clients).
  void Fail(std::string why, long httpStatus = 0) {
    text.clear();
    bytes.clear();
    picture = {};
    status = httpStatus;
    error = std::move(why);
    MarkDone();
  }
};

/// What serves Http's requests: the runtime's HttpSystem, or a fake in gameplay tests.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Starts a request. The client completes it later, from any thread, by writing its results
  /// and calling MarkDone; it may drop a request nobody else holds any more.
  virtual void Start(std::shared_ptr<HttpRequest> request) = 0;
};

struct Http {
  /// Downloads a text (a JSON document).
  static std::shared_ptr<HttpRequest> GetText(std::string url, HttpOptions options = {});
  /// Downloads bytes (a picture).
  static std::shared_ptr<HttpRequest> GetBytes(std::string url, HttpOptions options = {});
  /// Downloads and decodes a picture of at most maxPixels pixels off the main thread
  /// (HttpOptions::pictureMaxPixels); never a file.
  static std::shared_ptr<HttpRequest> GetPicture(std::string url, int64_t maxPixels);

  /// Installs the client (not owned); nullptr removes it. Main thread only. Without a client
  /// every request is done at once with an error.
  static void SetClient(HttpClient* client);
  static HttpClient* Client();
};

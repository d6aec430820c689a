#pragma once
// An HTTP client for tests of the shipped scenes: it serves file:// addresses from the disk and
// fails every other one, all before Start returns (the runtime's client finishes on its own
// thread, at a frame that depends on the machine), so that a run depends on its seed alone.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/net/Http.h"

class SameFrameHttp final : public HttpClient {
 public:
  /// Answers the request before returning: the file's bytes, or a failure.
  void Start(std::shared_ptr<HttpRequest> request) override {
    const std::string prefix = "file://";
    if (request->url.rfind(prefix, 0) != 0 || !request->options.allowFile) return request->Fail("offline");
    std::ifstream in(request->url.substr(prefix.size()), std::ios::binary);
    if (!in) return request->Fail("cannot be read");
    std::ostringstream body;
    body << in.rdbuf();
    const std::string bytes = body.str();
    if (request->body == HttpBody::Text)
      request->text = bytes;
    else
      request->bytes.assign(bytes.begin(), bytes.end());
    request->MarkDone();
  }
};

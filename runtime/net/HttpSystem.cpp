/*
 * Downloads run on one worker thread that drives a libcurl multi handle. Start() checks the
 * address on the caller's thread and puts it in a mutex-guarded queue; Run() takes the queue over,
 * Begin() turns each entry into a Transfer, OnData() collects its body, and Finish() and
 * Complete() publish the outcome. The Transfer objects belong to the worker alone, so they need no
 * lock. Callers share only the queue, the stopping flag and an atomic count with it. The
 * destructor sets the flag, wakes the worker and joins it before the multi handle is freed.
 */
#include "runtime/net/HttpSystem.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace {

// How often the worker looks for abandoned requests when nothing else wakes it.
constexpr int kIdleWakeMs = 100;

// The function-local static makes concurrent first callers wait for one initialisation. A failure
// is remembered too and is not retried.
bool InitCurlOnce() {
  // curl_global_init is not safe to race with other curl use; never cleaned up (process life).
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

std::string SizeLimitText(size_t limit) { return "too large: more than " + std::to_string(limit) + " bytes"; }

// One transfer, owned by the worker thread.
struct Transfer {
  // Weak, so that a request dropped by its callers expires and Run() can cancel the transfer.
  std::weak_ptr<HttpRequest> request;
  HttpBody body = HttpBody::Text;
  bool isFile = false;
  size_t limit = 0;
  size_t received = 0;
  std::string text;            // the body of a Text request
  std::vector<uint8_t> bytes;  // the body of a Bytes request
  bool tooLarge = false;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  // libcurl holds the addresses of this object and of errorBuffer, so a Transfer must stay where
  // it was allocated.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // The easy handle goes first because it still refers to the parsed address. It must already be
    // out of the multi handle, which Remove() sees to.
    if (easy) curl_easy_cleanup(easy);
    if (url) curl_url_cleanup(url);
  }
};

// libcurl calls this on the worker thread from curl_multi_perform, once per piece of the body.
// `received` never exceeds `limit`, so the subtraction below cannot wrap: with a limit of 1000 and
// 900 received, 100 more bytes fit and 101 abort the transfer.
size_t OnData(char* ptr, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // CURLOPT_MAXFILESIZE only sees a Content-Length; this catches bodies sent without one.
  if (n > t->limit - t->received) {
    t->tooLarge = true;
    return 0;  // anything but n aborts the transfer with CURLE_WRITE_ERROR
  }
  t->received += n;
  if (t->body == HttpBody::Text)
    t->text.append(ptr, n);
  else
    t->bytes.insert(t->bytes.end(), ptr, ptr + n);
  return n;
}

// A request waiting for the worker.
struct Queued {
  std::shared_ptr<HttpRequest> request;
  // A raw handle with no destructor behind it: whoever takes the entry out of the queue must free
  // it or hand it to a Transfer.
  CURLU* url = nullptr;
  bool isFile = false;
};

}  // namespace

struct HttpSystem::Impl {
  HttpSettings settings;
  CURLM* multi = nullptr;
  std::thread worker;

  std::mutex mutex;
  std::vector<Queued> queue;  // guarded by mutex
  bool stopping = false;      // guarded by mutex

  // Goes up once when Start() queues a request and down once when that request leaves, by
  // Remove(), by a failure in Begin() or by the drain at shutdown.
  std::atomic<size_t> active{0};
  std::vector<std::unique_ptr<Transfer>> transfers;  // worker thread only

  void Run();
  void Begin(Queued q);
  void Finish(Transfer& t, CURLcode result);
  void Complete(HttpRequest& r, Transfer& t, CURLcode result);
  void Remove(size_t index);
  std::string Describe(const Transfer& t, CURLcode result) const;
};

HttpSystem::HttpSystem(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  if (!InitCurlOnce()) {
    Log::Error("HTTP: libcurl could not be initialised; every download fails");
    return;
  }
  impl_->multi = curl_multi_init();
  if (!impl_->multi) {
    Log::Error("HTTP: no curl multi handle; every download fails");
    return;
  }
  // The thread uses the Impl through a plain pointer, which holds because the destructor joins it
  // before impl_ is released.
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

HttpSystem::~HttpSystem() {
  // Another client may have been installed since; that one is left in place.
  if (Http::Client() == this) Http::SetClient(nullptr);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  if (impl_->multi) curl_multi_wakeup(impl_->multi);
  if (impl_->worker.joinable()) impl_->worker.join();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

const HttpSettings& HttpSystem::Settings() const { return impl_->settings; }

size_t HttpSystem::ActiveTransfers() const { return impl_->active.load(); }

void HttpSystem::Start(std::shared_ptr<HttpRequest> request) {
  if (!request) return;
  if (!impl_->multi) {
    request->Fail("HTTP is unavailable (libcurl failed to initialise)");
    return;
  }
  // Parse once here so a bad address fails at once; curl then fetches this very parse.
  CURLU* url = curl_url();
  if (!url) {
    request->Fail("out of memory");
    return;
  }
  if (CURLUcode rc = curl_url_set(url, CURLUPART_URL, request->url.c_str(), 0); rc != CURLUE_OK) {
    curl_url_cleanup(url);
    request->Fail(std::string("invalid address: ") + curl_url_strerror(rc));
    return;
  }
  std::string scheme;
  if (char* s = nullptr; curl_url_get(url, CURLUPART_SCHEME, &s, 0) == CURLUE_OK) {
    scheme = s;
    curl_free(s);
  }
  const bool isFile = scheme == "file";
  if (!(scheme == "http" || scheme == "https" || (isFile && request->options.allowFile))) {
    curl_url_cleanup(url);
    request->Fail("refused scheme: " + scheme);
    return;
  }
  // Records the outcome so that Fail() and the clean-up run after the mutex is released.
  bool queued = false;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->stopping) {
      // Counted before the worker can see the entry; otherwise its decrement could come first and
      // wrap the unsigned count.
      impl_->active.fetch_add(1);
      impl_->queue.push_back({request, url, isFile});
      queued = true;
    }
  }
  if (!queued) {
    curl_url_cleanup(url);
    request->Fail("cancelled: the HTTP system is shutting down");
    return;
  }
  curl_multi_wakeup(impl_->multi);
}

void HttpSystem::Impl::Run() {
  for (;;) {
    std::vector<Queued> incoming;
    {
      std::lock_guard lock(mutex);
      // Tested under the same lock that Start() takes to queue. Once this is seen, nothing more
      // can be added, so the drain after the loop finds every leftover.
      if (stopping) break;
      incoming.swap(queue);
    }
    for (Queued& q : incoming) Begin(std::move(q));

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* easy = m->easy_handle;
      const CURLcode result = m->data.result;  // m is invalid once the handle is removed
      auto it = std::find_if(transfers.begin(), transfers.end(), [&](auto& t) { return t->easy == easy; });
      if (it == transfers.end()) continue;
      Finish(**it, result);
      // Only after Finish(), which still reads the status from the easy handle and the body from
      // the Transfer.
      Remove(static_cast<size_t>(it - transfers.begin()));
    }
    // Nobody waits for these any more: stop spending the network on them.
    for (size_t i = transfers.size(); i-- > 0;)
      if (transfers[i]->request.expired()) Remove(i);

    // Returns early on socket activity or a wake-up. A wake-up sent while the worker was busy
    // above is kept and ends this wait at once, so a new request is not left for the full 100 ms.
    curl_multi_poll(multi, nullptr, 0, kIdleWakeMs, nullptr);
  }

  // Shutting down: whoever still waits learns that the download will not come.
  std::vector<Queued> incoming;
  {
    std::lock_guard lock(mutex);
    incoming.swap(queue);
  }
  for (Queued& q : incoming) {
    curl_url_cleanup(q.url);
    q.request->Fail("cancelled: the HTTP system shut down");
    active.fetch_sub(1);
  }
  while (!transfers.empty()) {
    if (auto r = transfers.back()->request.lock()) r->Fail("cancelled: the HTTP system shut down");
    Remove(transfers.size() - 1);
  }
}

// Runs on the worker. Each early return destroys the Transfer, which frees the address and the
// easy handle, and takes the request off the active count itself because Remove() will not see it.
void HttpSystem::Impl::Begin(Queued q) {
  auto t = std::make_unique<Transfer>();
  t->request = q.request;
  t->body = q.request->body;
  t->isFile = q.isFile;
  t->url = q.url;
  t->limit = t->body == HttpBody::Text ? settings.maxTextBytes : settings.maxBinaryBytes;
  t->easy = curl_easy_init();
  if (!t->easy) {
    q.request->Fail("out of memory");
    active.fetch_sub(1);
    return;
  }
  CURL* e = t->easy;
  const char* protocols = q.isFile ? "http,https,file" : "http,https";
  CURLcode rc = CURLE_OK;
  // Stops at the first option that fails, so one check after the list covers them all and reports
  // the original error.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
  };
  set(CURLOPT_CURLU, t->url);
  set(CURLOPT_ERRORBUFFER, t->errorBuffer);
  set(CURLOPT_WRITEFUNCTION, &OnData);
  set(CURLOPT_WRITEDATA, t.get());
  set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85: the string forms
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS | (q.isFile ? CURLPROTO_FILE : 0L));
  set(CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  (void)protocols;
#endif
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, settings.maxRedirects);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedBytesPerSecond);
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTime.count()));
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->limit));
  set(CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes are what the write callback counts
  set(CURLOPT_USERAGENT, settings.userAgent.c_str());
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // When the setting is on, the option is left alone and libcurl reads the proxy variables itself.
  if (!settings.environmentProxy) set(CURLOPT_PROXY, "");
  if (rc != CURLE_OK) {
    q.request->Fail(std::string("cannot set up the transfer: ") + curl_easy_strerror(rc));
    active.fetch_sub(1);
    return;
  }
  q.url = nullptr;  // owned by the transfer now
  if (CURLMcode mc = curl_multi_add_handle(multi, e); mc != CURLM_OK) {
    q.request->Fail(std::string("cannot start the transfer: ") + curl_multi_strerror(mc));
    active.fetch_sub(1);
    return;
  }
  // Stored only once the multi handle has accepted it, so Remove() can detach any element of the
  // list.
  transfers.push_back(std::move(t));
}

void HttpSystem::Impl::Finish(Transfer& t, CURLcode result) {
  if (auto r = t.request.lock()) Complete(*r, t, result);
}

// Tests run from the outside in: the transfer itself, then the HTTP status, then the picture.
// Every path ends in exactly one Fail() or MarkDone().
void HttpSystem::Impl::Complete(HttpRequest& r, Transfer& t, CURLcode result) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    // The status goes along because a transfer can break after the headers came, such as a timeout
    // after a 200; it is 0 if no response arrived.
    r.Fail(Describe(t, result), status);
    return;
  }
  // A file has no HTTP status and would fail this range test with 0. For HTTP, 204 passes and 304
  // fails.
  if (!t.isFile && (status < 200 || status > 299)) {
    r.Fail("HTTP status " + std::to_string(status), status);
    return;
  }
  if (r.body == HttpBody::Bytes && r.options.pictureMaxPixels > 0) {
    // Decoded here so that the main thread only takes the pixels: a large picture costs this
    // thread's time, never a frame.
    std::string why;
    DecodedImage picture;
    const bool ok = DecodeImage(t.bytes.data(), t.bytes.size(), picture, &why, r.options.pictureMaxPixels);
    // Swapping with an empty vector releases the encoded bytes now, where clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(t.bytes);
    if (!ok) {
      r.Fail("not a usable picture: " + why, status);
      return;
    }
    r.picture = std::move(picture);
    r.status = status;
    r.MarkDone();
    return;
  }
  // Results are written before MarkDone(), which publishes them to the waiting thread.
  r.status = status;
  r.text = std::move(t.text);
  r.bytes = std::move(t.bytes);
  r.MarkDone();
}

// Detaches the handle before the erase destroys it. Later elements move down one place, so a loop
// that removes while it walks must go from the end.
void HttpSystem::Impl::Remove(size_t index) {
  curl_multi_remove_handle(multi, transfers[index]->easy);
  transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(index));
  active.fetch_sub(1);
}

std::string HttpSystem::Impl::Describe(const Transfer& t, CURLcode result) const {
  const std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result);
  // Comes before the switch because an abort by OnData() arrives as a plain write error. The other
  // code covers a size announced in advance.
  if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) return SizeLimitText(t.limit);
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out: " + detail;  // also the low-speed abort
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects (more than " + std::to_string(settings.maxRedirects) + ")";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "refused scheme: " + detail;
    default:
      return detail;
  }
}

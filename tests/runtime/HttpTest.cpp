// Downloads through HttpSystem against an HTTP server on 127.0.0.1 started by each test.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/net/Http.h"
#include "platform/net/JsonMapping.h"
#include "runtime/net/HttpSystem.h"
#include "tests/support/PictureEncoding.h"
#include "tests/support/TestWorld.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs downloads through HttpSystem against a small socket server in the same process. A test asks
// for a path through the Http functions, the server's Route picks the response by that path on a
// connection thread, and the test usually steps world frames until the request is done. The
// fixture installs a client with short timeouts and small limits, and a test that needs others
// installs a new client before its first request. Some routes hold their answer until the server
// is released or stopped, so the timeout and cancel tests do not depend on a real network.
constexpr size_t kTextLimit = 4096;
// Small limits keep the bodies at the limit and one byte above it cheap to send. The text cases
// below spell out 4096 and 4097 in their paths, so they have to change together with kTextLimit.
constexpr size_t kBinaryLimit = 16384;
const std::string kDocument = R"({"IsEnabled": "true", "Id": "com.example.other", "TotalInterstitialPerc": "40"})";

// The alphabet repeats every 26 bytes, and 1000 is no multiple of 26 (it leaves 12), so 1000-byte
// parts that arrive swapped do not match the expected text.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// A small HTTP/1.1 server on an ephemeral 127.0.0.1 port: one thread accepts, one thread per
// connection reads the request line and hands the path to the test's handler, which writes the
// response through the Reply. Every connection closes after its response.
class Reply {
 public:
  // The descriptor is borrowed: Serve closes it after the handler returns.
  explicit Reply(int fd) : fd_(fd) {}
  /// Raw bytes; false once the client has gone.
  bool Write(std::string_view data) {
    // send may take just a part of the data, so the rest is offered again until nothing is left.
    while (!data.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it SIGPIPE
      // could end the test process when a client aborts a body.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void Respond(int status, std::string_view body) {
    Write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n");
    Write(body);
  }
  void Redirect(const std::string& location) {
    Write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  /// A body without a length: chunked, or ended by closing the connection.
  bool BeginUnsized(bool chunked) {
    // Kept for Part and End, which have to frame the body in the way this header announces.
    chunked_ = chunked;
    return Write(chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                         : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  }
  // In chunked mode the data must not be empty: a chunk of size 0 means the end of the body.
  bool Part(std::string_view data) {
    if (!chunked_) return Write(data);
    char size[32];
    // Chunk sizes are hexadecimal, so 1000 bytes are announced as "3e8".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return Write(size) && Write(data) && Write("\r\n");
  }
  void End() {
    // Without chunks there is nothing to write: the body ends when Serve closes the connection.
    if (chunked_) Write("0\r\n\r\n");
  }

 private:
  int fd_;
  bool chunked_ = false;
};

// The handler is called on the connection threads, possibly on several at once, so it has to cope
// with parallel calls.
class LoopbackServer {
 public:
  using Handler = std::function<void(const std::string& path, Reply& reply)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so test processes running side by side do not
    // collide.
    addr.sin_port = 0;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    // Reads back the address after binding, since only then is the chosen port known.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started in the body and not in the initialiser list, because the thread uses members
    // declared after acceptor_, which are initialised only by now.
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~LoopbackServer() {
    // The order matters. Release wakes handlers waiting in Hold, and the flag ends the polling
    // loops. The acceptor is joined before the connections because it alone adds to that vector,
    // and the listening socket is closed once no thread uses it.
    Release();
    stopping_ = true;
    acceptor_.join();
    for (auto& c : connections_) c.join();
    ::close(listenFd_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }
  bool Stopping() const { return stopping_; }

  /// Holds a handler until Release() (or a generous bound, so a broken test still ends).
  void Hold() {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so a handler that arrives after Release passes
    // straight through.
    released_.wait_for(lock, 30s, [this] { return isReleased_; });
  }
  bool IsReleased() {
    std::lock_guard lock(mutex_);
    return isReleased_;
  }
  void Release() {
    {
      // Setting the flag under the lock keeps a waiter from missing the notification between its
      // check and its sleep.
      std::lock_guard lock(mutex_);
      isReleased_ = true;
    }
    released_.notify_all();
  }

 private:
  void Accept() {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice stopping_; a blocking accept would keep the
      // destructor waiting in join.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int fd) {
    std::string head;
    char buf[1024];
    // Reads up to the blank line that ends the request header. The size bound and the stop flag
    // end the loop for a client that never sends one.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const size_t a = head.find(' ');
    // For "GET /doc HTTP/1.1" a is 3 and b is 8, so the path is the 4 characters from position 4.
    // When there is no first space, b becomes npos as well.
    const size_t b = a == std::string::npos ? a : head.find(' ', a + 1);
    // Without both spaces there is no path to serve, and the connection is closed without a
    // response.
    if (b != std::string::npos) {
      Reply reply(fd);
      handler_(head.substr(a + 1, b - a - 1), reply);
    }
    ::close(fd);
  }

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  // Atomic because the destroying thread sets it while the acceptor and connection threads read
  // it.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // acceptor thread only, until joined
  std::mutex mutex_;
  std::condition_variable released_;
  // Read and written only under mutex_.
  bool isReleased_ = false;
};

// Requests a text from inside a routine, as a game component would. The request is stored before
// the wait so that a test can look at it while it runs, and resumed is set after a failed download
// as well as a good one.
struct Fetcher : Component {
  COMPONENT(Fetcher)
 public:
  std::shared_ptr<HttpRequest> request;
  bool resumed = false;
  // The address is taken by value so that the coroutine frame owns its copy; the tests pass
  // temporaries.
  Routine Fetch(std::string url) {
    request = Http::GetText(std::move(url));
    co_await WaitForJob(request);
    resumed = true;
  }
};

HttpSettings TestSettings() {
  HttpSettings s;
  s.connectTimeout = 2s;
  s.totalTimeout = 10s;
  s.lowSpeedBytesPerSecond = 1;
  // As long as the total timeout, so that the low speed rule stays out of the way in tests that do
  // not shorten it.
  s.lowSpeedTime = 10s;
  s.maxTextBytes = kTextLimit;
  s.maxBinaryBytes = kBinaryLimit;
  s.environmentProxy = false;  // loopback only, whatever the machine's proxy says
  return s;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(documentFile) << kDocument;
    Install(TestSettings());
  }

  // Runs on the server's connection threads, so what it works out is kept in local variables.
  // Paths that start with a known prefix carry a number that sets the size, status or hop count.
  void Route(const std::string& path, Reply& reply) {
    size_t n = 0;
    // Besides matching the prefix, it leaves the number in n for the branch that follows.
    auto numbered = [&](std::string_view prefix) {
      if (!path.starts_with(prefix)) return false;
      // Digits must follow the prefix: stoul throws otherwise, and an exception that leaves a
      // connection thread ends the process.
      n = std::stoul(path.substr(prefix.size()));
      return true;
    };
    if (path == "/picture") {
      // One grey byte for each of the 20 x 10 pixels makes 200.
      const auto png = picture_encoding::EncodePng(20, 10, PNG_FORMAT_GRAY, std::vector<uint8_t>(200, 90));
      reply.Respond(200, std::string(png.begin(), png.end()));
    } else if (path == "/doc") {
      reply.Respond(200, kDocument);
    } else if (numbered("/echo/")) {
      reply.Respond(200, "doc-" + std::to_string(n));
    } else if (numbered("/status/")) {
      reply.Respond(static_cast<int>(n), "error page");
    } else if (numbered("/sized/")) {
      reply.Respond(200, Pattern(n));
    } else if (numbered("/chunked/") || numbered("/unsized/")) {
      const std::string body = Pattern(n);
      reply.BeginUnsized(path.starts_with("/chunked/"));
      // A body of 4097 bytes goes out as four parts of 1000 and one of 97. The loop gives up when
      // the client has gone, as it may once its limit is passed.
      for (size_t at = 0; at < body.size(); at += 1000)
        if (!reply.Part(std::string_view(body).substr(at, 1000))) return;
      reply.End();
    } else if (path == "/endless") {
      reply.BeginUnsized(true);
      const std::string part(1000, 'x');
      // Ends when the client drops the connection, which makes Part return false, or when the
      // server is being destroyed.
      while (!web.Stopping() && reply.Part(part)) {
      }
    } else if (path == "/trickle") {
      // One body byte every 100 ms is about ten a second: never silent, but far below the limit
      // the low speed test sets.
      reply.BeginUnsized(true);
      while (!web.IsReleased() && reply.Part("x")) std::this_thread::sleep_for(100ms);
    } else if (path == "/silent") {
      web.Hold();
      reply.Respond(200, kDocument);
    } else if (path == "/malformed") {
      reply.Respond(200, R"({"IsEnabled": "true",)");
    } else if (numbered("/hop/")) {
      // /hop/N makes N + 1 redirects before the document, because /hop/0 is a redirect too.
      reply.Redirect(n == 0 ? "/doc" : "/hop/" + std::to_string(n - 1));
    } else if (path == "/loop") {
      reply.Redirect("/loop");
    } else if (path == "/to-ftp") {
      // Points at this server's real port, so that the scheme and not a dead address is what stops
      // it.
      reply.Redirect("ftp://127.0.0.1:" + std::to_string(web.Port()) + "/doc");
    } else if (path == "/to-file") {
      // The file exists and is readable, so the refusal has to come from the scheme check.
      reply.Redirect("file://" + documentFile.string());
    } else {
      reply.Respond(404, "no route");
    }
  }

  void TearDown() override {
    // Ends the client and its worker while the server is still there.
    http.reset();
    std::filesystem::remove(documentFile);
  }

  void Install(const HttpSettings& settings) {
    // The old client is destroyed before the new one is made. Destroying it also clears the
    // installed client, so the new one has to be set afterwards.
    http.reset();
    http = std::make_unique<HttpSystem>(settings);
    Http::SetClient(http.get());
  }

  /// Steps frames (as the game would) until done, within a bound; returns the frames stepped.
  int FramesUntil(const std::function<bool()>& done, std::chrono::seconds bound = 60s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int frames = 0;
    // Leaves the loop at the bound even when done() is still false, so callers check the outcome
    // themselves.
    while (!done() && std::chrono::steady_clock::now() < end) {
      t.Frames(1);
      ++frames;
      // Gives the network threads time to work and keeps the loop from spinning through frames.
      std::this_thread::sleep_for(1ms);
    }
    return frames;
  }
  int FramesUntilDone(const std::shared_ptr<HttpRequest>& r) {
    return FramesUntil([&] { return r->IsDone(); });
  }

  const std::filesystem::path documentFile =
      std::filesystem::temp_directory_path() / ("http-test-" + std::to_string(::getpid()) + ".json");
  TestWorld t;
  // Declared after documentFile, which Route reads, so the server's threads are joined before that
  // path is destroyed.
  LoopbackServer web{[this](const std::string& path, Reply& reply) { Route(path, reply); }};
  std::unique_ptr<HttpSystem> http;
};

struct GetCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string path;
  bool ok;
  long status;
  std::string text;   // expected text when ok
  std::string error;  // expected start of the error otherwise
  HttpOptions options = {};
};

// Makes gtest print the case name where it would otherwise show the raw bytes of the struct.
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

class HttpGetTest : public HttpTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(HttpGetTest, TextOutcome) {
  const GetCase& c = GetParam();
  auto r = Http::GetText(web.Url(c.path), c.options);
  FramesUntilDone(r);
  ASSERT_TRUE(r->IsDone());
  EXPECT_EQ(r->Succeeded(), c.ok) << r->error;
  EXPECT_EQ(r->status, c.status);
  EXPECT_TRUE(r->bytes.empty());
  if (c.ok) {
    EXPECT_EQ(r->text, c.text);
  } else {
    // A body cut off at the limit is not handed over in part: a failed request has no text at all.
    EXPECT_TRUE(r->text.empty());
    EXPECT_THAT(r->error, StartsWith(c.error));
  }
}

// Three ways of sending a body are tried at 4096 and 4097 bytes, because only /sized/ announces
// its length up front. A failed request keeps the status of the last response: 200 when the body
// was too large, 302 when a redirect was not followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpGetTest,
    ::testing::Values(
        GetCase{"GoodDocument", "/doc", true, 200, kDocument, ""},
        GetCase{"NotFound", "/status/404", false, 404, "", "HTTP status 404"},
        GetCase{"ServerError", "/status/500", false, 500, "", "HTTP status 500"},
        GetCase{"SizedAtTheLimit", "/sized/4096", true, 200, Pattern(kTextLimit), ""},
        GetCase{"SizedOverTheLimit", "/sized/4097", false, 200, "", "too large"},
        GetCase{"ChunkedAtTheLimit", "/chunked/4096", true, 200, Pattern(kTextLimit), ""},
        GetCase{"ChunkedOverTheLimit", "/chunked/4097", false, 200, "", "too large"},
        GetCase{"UnsizedAtTheLimit", "/unsized/4096", true, 200, Pattern(kTextLimit), ""},
        GetCase{"UnsizedOverTheLimit", "/unsized/4097", false, 200, "", "too large"},
        GetCase{"EndlessWithoutLength", "/endless", false, 200, "", "too large"},
        GetCase{"ThreeRedirects", "/hop/2", true, 200, kDocument, ""},  // hop/2 -> hop/1 -> hop/0 -> doc
        GetCase{"FourRedirects", "/hop/3", false, 302, "", "too many redirects"},
        GetCase{"RedirectLoop", "/loop", false, 302, "", "too many redirects"},
        GetCase{"RedirectToFtp", "/to-ftp", false, 302, "", "refused scheme"},
        GetCase{"RedirectToFile", "/to-file", false, 302, "", "refused scheme"},
        // The file allowance covers the address given, never where a server sends us.
        GetCase{"RedirectToFileWithFilesAllowed", "/to-file", false, 302, "", "refused scheme", {.allowFile = true}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SchemeCase {
  const char* name;
  std::string url;
  std::string error;
};

void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name; }

class HttpAddressTest : public HttpTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(HttpAddressTest, RefusedAtOnce) {
  const SchemeCase& c = GetParam();
  auto r = Http::GetText(c.url);
  ASSERT_TRUE(r->IsDone());  // before any frame or network work
  EXPECT_TRUE(r->text.empty());
  EXPECT_THAT(r->error, StartsWith(c.error));
  EXPECT_EQ(http->ActiveTransfers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpAddressTest,
                         ::testing::Values(SchemeCase{"FileNotAllowed", "file:///etc/hostname", "refused scheme: file"},
                                           SchemeCase{"Ftp", "ftp://127.0.0.1/doc", "refused scheme: ftp"},
                                           SchemeCase{"Gopher", "gopher://127.0.0.1/", "refused scheme: gopher"},
                                           SchemeCase{"NoScheme", "127.0.0.1/doc", "invalid address"},
                                           SchemeCase{"Empty", "", "invalid address"},
                                           SchemeCase{"NoHost", "http://", "invalid address"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTest, AllowedFileIsReadWithTheSameLimit) {
  auto r = Http::GetText("file://" + documentFile.string(), HttpOptions{.allowFile = true});
  FramesUntilDone(r);
  EXPECT_TRUE(r->Succeeded()) << r->error;
  EXPECT_EQ(r->text, kDocument);

  // The unnamed stream closes at the end of the statement, so the whole text is in the file before
  // the request reads it.
  std::ofstream(documentFile, std::ios::trunc) << Pattern(kTextLimit + 1);
  auto big = Http::GetText("file://" + documentFile.string(), HttpOptions{.allowFile = true});
  FramesUntilDone(big);
  EXPECT_TRUE(big->text.empty());
  EXPECT_THAT(big->error, StartsWith("too large"));

  auto missing = Http::GetText("file://" + documentFile.string() + ".absent", HttpOptions{.allowFile = true});
  FramesUntilDone(missing);
  EXPECT_TRUE(missing->text.empty());
  // Only the presence of an error is checked, not its wording.
  EXPECT_FALSE(missing->error.empty());
}

TEST_F(HttpTest, BytesUseThePictureLimitAndKeepEveryByte) {
  const std::string path = "/sized/" + std::to_string(kBinaryLimit);
  auto bytes = Http::GetBytes(web.Url(path));
  // The same 16384 bytes succeed as bytes and fail as text, which shows that the limit follows the
  // kind of request.
  auto text = Http::GetText(web.Url(path));
  auto over = Http::GetBytes(web.Url("/chunked/" + std::to_string(kBinaryLimit + 1)));
  FramesUntil([&] { return bytes->IsDone() && text->IsDone() && over->IsDone(); });

  ASSERT_TRUE(bytes->Succeeded()) << bytes->error;
  const std::string expected = Pattern(kBinaryLimit);
  EXPECT_EQ(std::string(bytes->bytes.begin(), bytes->bytes.end()), expected);
  EXPECT_TRUE(bytes->text.empty());
  EXPECT_THAT(text->error, StartsWith("too large"));
  EXPECT_THAT(over->error, StartsWith("too large"));
  EXPECT_TRUE(over->bytes.empty());
}

TEST_F(HttpTest, ConcurrentRequestsEachGetTheirOwnBody) {
  std::vector<std::shared_ptr<HttpRequest>> requests;
  // All 24 are started before a frame runs, and the number in each body tells whether responses
  // were mixed up.
  for (int i = 0; i < 24; ++i) requests.push_back(Http::GetText(web.Url("/echo/" + std::to_string(i))));
  FramesUntil([&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); }); });
  for (int i = 0; i < 24; ++i) EXPECT_EQ(requests[static_cast<size_t>(i)]->text, "doc-" + std::to_string(i));
  // Waited for separately, not assumed to reach zero the moment the last request is done.
  FramesUntil([&] { return http->ActiveTransfers() == 0; });
  EXPECT_EQ(http->ActiveTransfers(), 0u);
}

TEST_F(HttpTest, RoutineResumesWithADocumentThatMaps) {
  auto* f = t.Object("ad")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(web.Url("/doc")));
  FramesUntil([&] { return f->resumed; });
  ASSERT_TRUE(f->resumed);
  std::string isEnabled, id, text;
  // The document has no "Text" key; mapping still succeeds and leaves that string empty.
  EXPECT_TRUE(MapJson(f->request->text, {{"IsEnabled", &isEnabled}, {"Id", &id}, {"Text", &text}}));
  EXPECT_EQ(isEnabled, "true");
  EXPECT_EQ(id, "com.example.other");
  EXPECT_EQ(text, "");
}

TEST_F(HttpTest, MalformedBodyArrivesButCannotBeMapped) {
  auto* f = t.Object("ad")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(web.Url("/malformed")));
  FramesUntil([&] { return f->resumed; });
  ASSERT_TRUE(f->resumed);
  // Success covers the transfer only; whether the body is valid JSON shows when it is mapped.
  EXPECT_TRUE(f->request->Succeeded());
  std::string isEnabled = "before";
  EXPECT_FALSE(MapJson(f->request->text, {{"IsEnabled", &isEnabled}}));
  // The start value "before" shows that a failed mapping leaves its target untouched.
  EXPECT_EQ(isEnabled, "before");
}

TEST_F(HttpTest, SilentServerTimesOutWhileFramesKeepRunning) {
  HttpSettings s = TestSettings();
  // Far shorter than the 30 seconds for which the server holds /silent, so the client's timeout
  // comes first.
  s.totalTimeout = 300ms;
  Install(s);
  auto* f = t.Object("ad")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(web.Url("/silent")));
  t.Frames(1);
  ASSERT_NE(f->request, nullptr);
  EXPECT_FALSE(f->request->IsDone());  // a frame never waits for the network
  const int frames = FramesUntil([&] { return f->resumed; });
  ASSERT_TRUE(f->resumed);
  // More than one frame has to pass before the routine resumes, so the wait was not spent inside a
  // single frame.
  EXPECT_GT(frames, 1);
  EXPECT_TRUE(f->request->text.empty());
  EXPECT_THAT(f->request->error, StartsWith("timed out"));
}

// A picture request is decoded by the client before it is done: the main thread only takes the
// pixels. Too many pixels (read from the header) or bytes that do not decode fail the request.
TEST_F(HttpTest, PictureRequestsArriveDecodedOrFailWithTheReason) {
  struct Case {
    std::string path;
    // The limit is inclusive: 20 x 10 is 200 pixels, which passes at 200 and fails at 199.
    int64_t maxPixels;
    std::string error;  // start of the error; empty: decoded 20 x 10
  };
  const Case cases[] = {
      {"/picture", 200, ""},
      {"/picture", 199, "not a usable picture: picture is 20 x 10, over the limit of 199 pixels"},
      {"/doc", 200, "not a usable picture: not a PNG or JPEG picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.maxPixels));
    auto r = Http::GetPicture(web.Url(c.path), c.maxPixels);
    while (!r->IsDone()) std::this_thread::sleep_for(1ms);  // no frame runs: the worker decodes
    // The encoded data is not kept, whether decoding worked or not.
    EXPECT_TRUE(r->bytes.empty());
    if (c.error.empty()) {
      EXPECT_TRUE(r->Succeeded()) << r->error;
      EXPECT_EQ(r->picture.width, 20);
      EXPECT_EQ(r->picture.height, 10);
      // Four bytes per pixel give 800, although the source picture was grey.
      EXPECT_EQ(r->picture.rgba.size(), 20u * 10u * 4u);
    } else {
      EXPECT_THAT(r->error, StartsWith(c.error));
      EXPECT_TRUE(r->picture.rgba.empty());
    }
  }
}

// Lockstep keeps a headless run deterministic, but a stall must not go unseen: a wait over a
// second is a warning naming the address; a quick download says nothing.
TEST_F(HttpTest, ALockstepWaitOverASecondIsAWarningNamingTheDownload) {
  HttpSettings s = TestSettings();
  // Just over the one second that brings the warning, and short enough to end the wait on /silent
  // soon.
  s.totalTimeout = 1300ms;
  Install(s);
  // In lockstep the frame itself waits for the download, so three frames are enough even for the
  // silent path.
  t.world().SetJobsInLockstep(true);
  struct Case {
    std::string path;
    bool warned;
  };
  for (const Case& c : {Case{"/doc", false}, Case{"/silent", true}}) {
    SCOPED_TRACE(c.path);
    t.log().Clear();
    auto* f = t.Object("ad")->AddComponent<Fetcher>();
    f->StartRoutine(f->Fetch(web.Url(c.path)));
    t.Frames(3);
    ASSERT_TRUE(f->resumed);
    const auto warnings = t.log().Messages(LogLevel::Warning);
    // The figure between the two matched parts is the measured time, which varies from run to run
    // and is not compared.
    const bool named = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& m) {
      return m.starts_with("The frame waited ") && m.ends_with(" s for the download of " + web.Url(c.path));
    });
    EXPECT_EQ(named, c.warned) << ::testing::PrintToString(warnings);
    t.world().Destroy(&f->gameObject());
  }
  web.Release();
}

TEST_F(HttpTest, TrickleBelowTheLowSpeedLimitIsAborted) {
  HttpSettings s = TestSettings();
  s.lowSpeedBytesPerSecond = 1000;
  s.lowSpeedTime = 1s;
  // Long enough that only the low speed rule can end this transfer: about ten bytes a second
  // against a required 1000, measured over one second.
  s.totalTimeout = 60s;
  Install(s);
  auto r = Http::GetText(web.Url("/trickle"));
  FramesUntilDone(r);
  ASSERT_TRUE(r->IsDone());
  EXPECT_TRUE(r->text.empty());
  EXPECT_THAT(r->error, StartsWith("timed out"));
  // Both kinds of timeout start with "timed out"; this part tells the low speed one from the total
  // one.
  EXPECT_THAT(r->error, HasSubstr("too slow"));
}

TEST_F(HttpTest, AbandonedRequestIsCancelled) {
  HttpSettings s = TestSettings();
  s.totalTimeout = 60s;  // far beyond the wait below: only cancelling ends the transfer in time
  s.lowSpeedTime = 60s;
  Install(s);
  auto* f = t.Object("ad")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(web.Url("/silent")));
  t.Frames(1);
  // Shows that the transfer is really running, so the later zero comes from the cancel.
  EXPECT_EQ(http->ActiveTransfers(), 1u);
  t.world().Destroy(&f->gameObject());  // the routine and its request go with it
  FramesUntil([&] { return http->ActiveTransfers() == 0; }, 10s);
  EXPECT_EQ(http->ActiveTransfers(), 0u);
}

TEST_F(HttpTest, ShutdownEndsRunningRequestsAndUninstalls) {
  auto* f = t.Object("ad")->AddComponent<Fetcher>();
  f->StartRoutine(f->Fetch(web.Url("/silent")));
  t.Frames(1);
  http.reset();  // joins the worker with the transfer still running
  EXPECT_EQ(Http::Client(), nullptr);
  // Shutdown has already finished the request as cancelled, so one frame is enough for the routine
  // to resume.
  t.Frames(1);
  EXPECT_TRUE(f->resumed);
  EXPECT_THAT(f->request->error, StartsWith("cancelled"));

  auto late = Http::GetText(web.Url("/doc"));
  // With no client installed the caller still gets a request object, already done and carrying the
  // reason.
  EXPECT_TRUE(late->IsDone());
  EXPECT_THAT(late->error, HasSubstr("no HTTP client"));
}

}  // namespace

#pragma once
// Downloads in tests without the network: an HTTP server on 127.0.0.1 that serves what a test
// puts and counts requests, client settings for it, and running frames until the downloads'
// routines are done.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/net/HttpSystem.h"
#include "tests/support/TestWorld.h"

/// An HTTP server on an ephemeral 127.0.0.1 port. Every path answers what Put gave it (404
/// otherwise); one request per connection, so stopping it never waits for an idle client.
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.set_keep_alive_max_count(1);
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      auto it = entries_.find(req.path);
      if (it == entries_.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.status;
      res.set_content(it->second.body, it->second.type.c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() { Stop(); }

  /// Closes the server: later requests find nothing listening.
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void Put(const std::string& path, std::string body, int status = 200, std::string type = "application/json") {
    std::lock_guard lock(mutex_);
    entries_[path] = {std::move(body), status, std::move(type)};
  }
  void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes, int status = 200) {
    Put(path, std::string(bytes.begin(), bytes.end()), status, "image/png");
  }
  int Hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  struct Entry {
    std::string body;
    int status = 200;
    std::string type;
  };
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, int> hits_;
};

inline HttpSettings LoopbackHttpSettings() {
  HttpSettings s;
  s.connectTimeout = std::chrono::milliseconds(2000);
  s.totalTimeout = std::chrono::milliseconds(5000);
  s.environmentProxy = false;  // loopback only, whatever the machine's proxy says
  s.maxBinaryBytes = 64 * 1024;
  return s;
}

/// Runs frames until no routine is left for two frames in a row (downloads included; a
/// routine may start another a frame later); fails the test after `wallSeconds` of real time.
inline void SettleRoutines(TestWorld& t, double wallSeconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  for (int idle = 0; idle < 2;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "routines still waiting";
    t.Frames(1);
    if (t.world().RoutineCount() > 0) {
      idle = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      ++idle;
    }
  }
}

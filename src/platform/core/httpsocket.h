#pragma once

// A synchronous HTTP client. Get blocks the calling thread; Cancel may be called from any other
// thread and makes a running or later Get return at once. One object serves one thread at a
// time. No signals are used, so it is safe on worker threads.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class HTTPSocket {
 public:
  // A body is cut off at this size, so that a reply without end cannot exhaust memory; Get then
  // gives the first kMaxBody bytes and reports an error.
  static constexpr std::size_t kMaxBody = std::size_t{64} * 1024 * 1024;

  HTTPSocket();
  ~HTTPSocket();
  HTTPSocket(const HTTPSocket&) = delete;
  HTTPSocket& operator=(const HTTPSocket&) = delete;

  // GET in HTTP/1.0 with the headers Accept "*/*", Accept-Language "en" and Host; port 80
  // unless the address names one. Waits until the reply is complete, the connection fails, or
  // `seconds` pass without progress (connecting included). Gives the body received so far:
  // the empty text when nothing arrived. Only http and https addresses are fetched; redirects
  // are not followed. The status code is not looked at.
  std::string Get(const std::string& address, int seconds);

  // Stops a running Get and every later one on this object.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

  // What ended the last Get: empty when the reply was complete.
  const std::string& LastError() const { return last_error_; }
  long LastStatus() const { return last_status_; }

 private:
  std::atomic<bool> cancelled_{false};
  // The transfer of the Get in progress (a libcurl multi handle), which Cancel wakes so that
  // the Get returns at once instead of at the next of libcurl's idle ticks.
  std::mutex running_mutex_;
  void* running_ = nullptr;
  std::string last_error_;
  long last_status_ = 0;
};

}  // namespace platform

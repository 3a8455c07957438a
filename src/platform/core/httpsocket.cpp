#include "platform/core/httpsocket.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace platform {

namespace {

// Posters and catalogues are far smaller than the cap on a body.
constexpr std::size_t kMaxBody = HTTPSocket::kMaxBody;

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// libcurl's global set-up is not thread-safe; it must run once before the first easy handle.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share. They all run on the thread that called Get.
struct Transfer {
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::milliseconds patience{0};
  Clock::time_point last_progress = Clock::now();
  std::string body;
  bool timed_out = false;
  bool too_large = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->cancelled->load()) return 0;
  transfer->last_progress = Clock::now();
  const std::size_t room = kMaxBody - transfer->body.size();
  // Room for the whole cap is set aside at the first byte: its pages become resident only as
  // the reply fills them, and the body is never copied as it grows. Growing by doubling left
  // the smaller buffers resident in the fetching thread's heap, and a capped reply then peaked
  // near three times the cap.
  if (transfer->body.capacity() < kMaxBody) transfer->body.reserve(kMaxBody);
  if (bytes > room) {
    transfer->body.append(data, room);
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Header lines are progress too: a server that sends its headers slowly is still answering.
std::size_t OnHeader(char*, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancelled->load()) return 0;
  transfer->last_progress = Clock::now();
  return size * count;
}

// libcurl calls this often while data flows and about once a second while the line is quiet,
// connecting included; a non-zero answer aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancelled->load()) return 1;
  if (Clock::now() - transfer->last_progress >= transfer->patience) {
    transfer->timed_out = true;
    return 1;
  }
  return 0;
}

}  // namespace

HTTPSocket::HTTPSocket() { InitCurlOnce(); }

HTTPSocket::~HTTPSocket() = default;

void HTTPSocket::Cancel() {
  cancelled_.store(true);
  std::lock_guard<std::mutex> lock(running_mutex_);
  if (running_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(running_));
}

std::string HTTPSocket::Get(const std::string& address, int seconds) {
  last_status_ = 0;
  last_error_.clear();
  if (cancelled_.load()) {
    last_error_ = "cancelled";
    return {};
  }

  EasyHandle easy(curl_easy_init());
  if (!easy) {
    last_error_ = "cannot create an HTTP transfer";
    return {};
  }
  CURL* h = easy.get();

  // A wait of less than a second would end before most servers could answer at all.
  const int patience = std::max(seconds, 1);
  Transfer transfer;
  transfer.cancelled = &cancelled_;
  transfer.patience = std::chrono::seconds(patience);

  // Accept replaces libcurl's own default header of that name instead of adding a second one;
  // Host comes from libcurl, and no User-Agent is sent.
  HeaderList headers;
  for (const char* line : {"Accept: */*", "Accept-Language: en"}) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown) {
      last_error_ = "out of memory";
      return {};
    }
    static_cast<void>(headers.release());
    headers.reset(grown);
  }

  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // The request goes to the address's own host, whatever proxy the environment names.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(patience));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  // The transfer runs in a multi handle of its own rather than curl_easy_perform, because a
  // quiet line leaves libcurl waiting up to a second between its checks; Cancel wakes the wait.
  MultiHandle multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
    last_error_ = "cannot create an HTTP transfer";
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(running_mutex_);
    running_ = multi.get();
  }
  transfer.last_progress = Clock::now();
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    // Cancel stores the flag before it wakes the wait, so a cancel is never missed here.
    if (cancelled_.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(running_mutex_);
    running_ = nullptr;
  }
  curl_multi_remove_handle(multi.get(), h);

  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) last_status_ = status;

  if (result != CURLE_OK) {
    if (cancelled_.load()) {
      last_error_ = "cancelled";
    } else if (transfer.timed_out) {
      last_error_ = "no progress for " + std::to_string(patience) + " seconds";
    } else if (transfer.too_large) {
      last_error_ = "reply larger than " + std::to_string(kMaxBody) + " bytes";
    } else {
      last_error_ = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    }
  }
  return std::move(transfer.body);
}

}  // namespace platform

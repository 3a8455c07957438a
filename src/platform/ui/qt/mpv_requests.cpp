/*
 * Wraps mpv's asynchronous property get and string set so that a test can make one named request
 * fail with MPV_ERROR_EVENT_QUEUE_FULL. The stored name is cleared on its first match, so only one
 * request is refused.
 */
#include "platform/ui/qt/mpv_requests.h"

namespace platform {

std::atomic<bool> g_audio_disabled{false};
std::string g_refuse_next;

namespace {

bool Refused(const char* name) {
  if (g_refuse_next.empty() || g_refuse_next != name) return false;
  g_refuse_next.clear();
  return true;
}

}  // namespace

int GetAsync(mpv_handle* h, uint64_t reply, const char* name, mpv_format format) {
  if (Refused(name)) return MPV_ERROR_EVENT_QUEUE_FULL;
  return mpv_get_property_async(h, reply, name, format);
}

int SetStringAsync(mpv_handle* h, uint64_t reply, const char* name, const char* value) {
  if (Refused(name)) return MPV_ERROR_EVENT_QUEUE_FULL;
  return mpv_set_property_async(h, reply, name, MPV_FORMAT_STRING, &value);
}

}  // namespace platform

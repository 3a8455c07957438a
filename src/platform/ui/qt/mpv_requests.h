#pragma once

// The engine's asynchronous requests to mpv: the ids mpv hands back with each answer, and the
// requests an open waits for, which tests can have refused.

#include <mpv/client.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

// Reply and observation ids. A reply to a hook's request carries the hook's id in the bits
// above the lowest 16 (kReplyKindMask).
enum Reply : uint64_t {
  kIgnore = 0,
  kPreloadTracks,
  kPreloadFilter,
  kTracks,
  kDuration,
  kMetadata,
  kSeek,
  kTimePos,
  kOutputSize,
  kOpenTimePos,
  kObsTimePos = 100,
  kObsEof,
  kObsDecoderDrops,
  kObsOutputDrops,
  kHookPreloaded = 200,
};
constexpr uint64_t kReplyKindMask = 0xffff;
constexpr int kHookIdShift = 16;

// New engines play no audio track (tests and CI have no sound device to spare).
extern std::atomic<bool> g_audio_disabled;
// The name of the next request to refuse, as mpv refuses one whose reply it cannot queue; empty
// for none. Event loop only.
extern std::string g_refuse_next;

// A refused request is answered never, so the open must hear of the refusal from these.
int GetAsync(mpv_handle* h, uint64_t reply, const char* name, mpv_format format);
int SetStringAsync(mpv_handle* h, uint64_t reply, const char* name, const char* value);

}  // namespace platform

#include "platform/ui/qt/mpv_engine.h"

#include <mpv/client.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/ui/film_orientation.h"
#include "platform/ui/qt/mpv_nodes.h"
#include "platform/ui/qt/mpv_requests.h"
#include "platform/ui/qt/reverse_seek.h"

// mpv's events, drained on the event loop: one handler for each kind the engine listens to.

namespace platform {

namespace {

// Frame threads for a picture size; VIDARNO_DECODER_THREADS overrides it (benchmarks).
int DecoderThreads(int width, int height) {
  if (const char* env = std::getenv("VIDARNO_DECODER_THREADS")) {
    if (const int n = std::atoi(env); n > 0) return std::min(n, 16);
  }
  const double pixels = double(width) * height;
  if (pixels <= 1280.0 * 720) return 2;
  if (pixels <= 1920.0 * 1088) return 3;
  return std::clamp(int(std::ceil(pixels / 2.1e6)), 4, 8);
}

}  // namespace

void MovieEngine::DrainEvents() {
  if (!mpv_) return;
  auto self = shared_from_this();  // a handler may drop the last other reference
  for (;;) {
    mpv_event* ev = mpv_wait_event(mpv_.get(), 0);
    if (!ev || ev->event_id == MPV_EVENT_NONE) break;
    HandleEvent(*ev);
  }
}

void MovieEngine::HandleEvent(const mpv_event& ev) {
  switch (ev.event_id) {
    case MPV_EVENT_LOG_MESSAGE: OnLogMessage(*static_cast<const mpv_event_log_message*>(ev.data)); break;
    case MPV_EVENT_HOOK: OnHook(ev); break;
    case MPV_EVENT_GET_PROPERTY_REPLY: OnGetPropertyReply(ev); break;
    case MPV_EVENT_SET_PROPERTY_REPLY: OnSetPropertyReply(ev); break;
    case MPV_EVENT_COMMAND_REPLY: OnCommandReply(ev); break;
    case MPV_EVENT_FILE_LOADED: OnFileLoaded(); break;
    case MPV_EVENT_SEEK: seek_running_ = true; break;
    case MPV_EVENT_PLAYBACK_RESTART: OnPlaybackRestart(); break;
    case MPV_EVENT_END_FILE: OnEndFile(*static_cast<const mpv_event_end_file*>(ev.data)); break;
    case MPV_EVENT_PROPERTY_CHANGE: OnPropertyChange(ev); break;
    default: break;
  }
}

void MovieEngine::OnLogMessage(const mpv_event_log_message& msg) {
  std::string text = msg.text ? msg.text : "";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (!text.empty()) last_error_line_ = text;
}

void MovieEngine::OnHook(const mpv_event& ev) {
  mpv_handle* h = mpv_.get();
  // The file's tracks are known but no decoder runs yet: choose the turning filter now.
  const auto* hook = static_cast<const mpv_event_hook*>(ev.data);
  if (ev.reply_userdata != kHookPreloaded) {
    mpv_hook_continue(h, hook->id);
    return;
  }
  const uint64_t id = hook->id;
  if (int rc = GetAsync(h, kPreloadTracks | (id << kHookIdShift), "track-list", MPV_FORMAT_NODE); rc < 0) {
    OpenRequestRefused(rc);
    mpv_hook_continue(h, id);
  }
}

void MovieEngine::OnPreloadTracks(const mpv_node* tracks, uint64_t hook_id) {
  std::string vf;
  if (const mpv_node* track = tracks ? VideoTrack(*tracks, false) : nullptr) {
    // mpv's silent output stalls a film that has a picture and sound; without sound the
    // picture runs on its own clock. A film of sound only keeps it.
    if (g_audio_disabled) SetString("aid", "no");
    // libavcodec's default of a frame thread per core holds a decoded picture per thread
    // (+30 MB at 1080p) for no gain in playback. Measured on the bench films (played 20 s,
    // frames read off the screen): 720p60 with two, 1080p30 with three and 4K30 with three
    // or four threads miss no frame; 1080p30 with two missed frames on a busy machine. A
    // thread fewer saves ~7 MB at 1080p and ~23 MB at 4K, but makes a step back, which
    // decodes from the keyframe before, slower.
    const int threads = DecoderThreads(int(NodeNumber(MapGet(*track, "demux-w"))),
                                       int(NodeNumber(MapGet(*track, "demux-h"))));
    SetString("vd-lavc-threads", std::to_string(threads));
    // mpv reads only a turn from the display matrix: a mirrored picture reads as a half turn.
    // Where the file's headers give the matrix itself, that is what the picture shows.
    Orientation orientation = Orientation::FromRotation(Rotation(track));
    ReadMp4Orientation(open_path_, &orientation);
    vf = orientation.Filter();
  }
  mpv_handle* h = mpv_.get();
  if (int rc = SetStringAsync(h, kPreloadFilter | (hook_id << kHookIdShift), "vf", vf.c_str()); rc < 0) {
    // No reply will come to continue the hook: mpv would hold the file until the time-out.
    OpenRequestRefused(rc);
    mpv_hook_continue(h, hook_id);
  }
}

void MovieEngine::OnGetPropertyReply(const mpv_event& ev) {
  const auto* prop = static_cast<const mpv_event_property*>(ev.data);
  const uint64_t kind = ev.reply_userdata & kReplyKindMask;
  const bool is_double = ev.error >= 0 && prop->format == MPV_FORMAT_DOUBLE;
  const mpv_node* node =
      ev.error >= 0 && prop->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(prop->data) : nullptr;
  if (kind == kPreloadTracks) {
    OnPreloadTracks(node, ev.reply_userdata >> kHookIdShift);
    return;
  }
  if (kind == kTimePos) {
    if (is_double && !seeking_) {
      time_pos_ = FromMpv(*static_cast<double*>(prop->data));
      ConfirmSeek(time_pos_);
    }
    return;
  }
  // The open's replies; those of an open already failed are still counted in.
  if (open_state_ != OpenState::Loading && !(open_state_ == OpenState::Failed && pending_replies_ > 0))
    return;
  if (kind == kTracks && node) {
    if (const mpv_node* track = VideoTrack(*node, true)) {
      TrackDisplaySize(track, &info_.width, &info_.height);
      info_.fps = NodeNumber(MapGet(*track, "demux-fps"));
      size_from_output_ = info_.width <= 0 || info_.height <= 0;
    }
  } else if (kind == kOutputSize && node) {
    // The size as shown: the turning filter and the pixel aspect applied.
    const double w = NodeNumber(MapGet(*node, "dw")), h = NodeNumber(MapGet(*node, "dh"));
    if (w > 0 && h > 0) {
      info_.width = int32_t(std::lround(w));
      info_.height = int32_t(std::lround(h));
    }
  } else if (kind == kOpenTimePos && is_double) {
    open_time_ = *static_cast<double*>(prop->data);
  } else if (kind == kDuration && is_double) {
    info_.duration = *static_cast<double*>(prop->data);
  } else if (kind == kMetadata && node && node->format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < node->u.list->num; ++i) {
      const mpv_node& v = node->u.list->values[i];
      if (v.format == MPV_FORMAT_STRING) info_.tags[Lower(node->u.list->keys[i])] = v.u.string;
    }
  }
  if (--pending_replies_ <= 0) {
    pending_replies_ = 0;
    replies_done_ = true;
    if (open_state_ == OpenState::Loading && first_restart_ && !AskOutputSize())
      open_state_ = OpenState::Loaded;
    OpenMaySettle();
  }
}

void MovieEngine::OnSetPropertyReply(const mpv_event& ev) {
  if ((ev.reply_userdata & kReplyKindMask) == kPreloadFilter)
    mpv_hook_continue(mpv_.get(), ev.reply_userdata >> kHookIdShift);
  if (ev.reply_userdata == kSeek && seeks_in_flight_ > 0) --seeks_in_flight_;  // a seek to a negative time
}

void MovieEngine::OnCommandReply(const mpv_event& ev) {
  if (ev.reply_userdata == kSeek && seeks_in_flight_ > 0) --seeks_in_flight_;
}

void MovieEngine::OnFileLoaded() {
  if (open_state_ != OpenState::Loading) return;
  const std::pair<Reply, const char*> asks[] = {
      {kTracks, "track-list"}, {kDuration, "duration"}, {kMetadata, "metadata"}};
  for (const auto& [reply, name] : asks) {
    const mpv_format format = reply == kDuration ? MPV_FORMAT_DOUBLE : MPV_FORMAT_NODE;
    if (int rc = GetAsync(mpv_.get(), reply, name, format); rc < 0)
      OpenRequestRefused(rc);
    else
      ++pending_replies_;
  }
}

void MovieEngine::OnPlaybackRestart() {
  seek_running_ = false;
  if (open_state_ == OpenState::Loading) {
    // mpv's time of the picture it shows at open, where the film starts: the open waits for it.
    if (!first_restart_ && GetAsync(mpv_.get(), kOpenTimePos, "time-pos", MPV_FORMAT_DOUBLE) >= 0) {
      ++pending_replies_;
      replies_done_ = false;
    }
    first_restart_ = true;
    if (replies_done_ && !AskOutputSize()) open_state_ = OpenState::Loaded;
    OpenMaySettle();
  }
  if (seeks_in_flight_ == 0 && seeking_) {
    seeking_ = false;
    // Until mpv's answer comes the position is where the exact seek went, not where the
    // film was before it.
    time_pos_ = seek_target_;
    if (reverse_timer_.isActive() && reverse_seek_clock_.isValid())
      reverse_exact_ = SeekStaysExact(reverse_seek_clock_.elapsed());
    // mpv may have had its frame before the seek's end was known, or only a redraw of the
    // old one: the shuttle's picture gives way a moment later, for mpv's current frame.
    if (shuttle_showing_ && !shuttle_owns_position_ && renders_since_seek_ > 0) ReleaseShuttleSoon();
    mpv_get_property_async(mpv_.get(), kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  }
}

void MovieEngine::ConfirmSeek(double mpv_pos) {
  if (seek_unconfirmed_ >= 0 && seeks_in_flight_ == 0 && !seek_running_ &&
      std::fabs(mpv_pos - seek_unconfirmed_) < FrameDuration() * 0.5)
    seek_unconfirmed_ = -1;
}

void MovieEngine::OnEndFile(const mpv_event_end_file& end) {
  if (open_state_ != OpenState::Loading || end.reason != MPV_END_FILE_REASON_ERROR) return;
  info_.error = Capitalised(mpv_error_string(end.error)) + ".";
  if (!last_error_line_.empty()) info_.error += " " + last_error_line_;
  open_state_ = OpenState::Failed;
  OpenMaySettle();
}

void MovieEngine::OnPropertyChange(const mpv_event& ev) {
  const auto* prop = static_cast<const mpv_event_property*>(ev.data);
  if (ev.reply_userdata == kObsTimePos && prop->format == MPV_FORMAT_DOUBLE) {
    if (!seeking_) {
      time_pos_ = FromMpv(*static_cast<double*>(prop->data));
      ConfirmSeek(time_pos_);
    }
    // The forward steps have arrived (or the film ran on past them).
    if (step_target_ >= 0 && time_pos_ >= step_target_ - FrameDuration() * 0.5) step_target_ = -1;
  } else if (ev.reply_userdata == kObsEof && prop->format == MPV_FORMAT_FLAG) {
    eof_ = *static_cast<int*>(prop->data) != 0;
    if (eof_) step_target_ = -1;  // no frame left to step to
    if (eof_ && rate_ > 0 && !seeking_) StopByItself();
  } else if (ev.reply_userdata == kObsDecoderDrops && prop->format == MPV_FORMAT_INT64) {
    dropped_decoder_ = *static_cast<int64_t*>(prop->data);
  } else if (ev.reply_userdata == kObsOutputDrops && prop->format == MPV_FORMAT_INT64) {
    dropped_output_ = *static_cast<int64_t*>(prop->data);
  }
}

}  // namespace platform

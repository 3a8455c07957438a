#include "platform/ui/mpv_engine.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <vector>

#include "platform/ui/eventloop.h"

namespace platform {

namespace {

// Reply and observation ids: mpv hands them back with each asynchronous answer.
// A seek slower than this makes reverse play seek to keyframes only.
constexpr qint64 kSlowSeekMs = 120;

enum Reply : uint64_t {
  kIgnore = 0,
  kPreloadTracks,
  kPreloadFilter,
  kTracks,
  kDuration,
  kMetadata,
  kSeek,
  kTimePos,
  kObsTimePos = 100,
  kObsEof,
  kObsDecoderDrops,
  kObsOutputDrops,
  kHookPreloaded = 200,
};

std::atomic<bool> g_audio_disabled{false};
std::string g_refuse_next;  // event loop only

// The asynchronous requests an open waits for. A refused one is answered never, so the open
// must hear of the refusal here.
int GetAsync(mpv_handle* h, uint64_t reply, const char* name, mpv_format format) {
  if (!g_refuse_next.empty() && g_refuse_next == name) {
    g_refuse_next.clear();
    return MPV_ERROR_EVENT_QUEUE_FULL;
  }
  return mpv_get_property_async(h, reply, name, format);
}

int SetStringAsync(mpv_handle* h, uint64_t reply, const char* name, const char* value) {
  if (!g_refuse_next.empty() && g_refuse_next == name) {
    g_refuse_next.clear();
    return MPV_ERROR_EVENT_QUEUE_FULL;
  }
  return mpv_set_property_async(h, reply, name, MPV_FORMAT_STRING, &value);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const mpv_node* MapGet(const mpv_node& map, const char* key) {
  if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
  for (int i = 0; i < map.u.list->num; ++i) {
    if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
  }
  return nullptr;
}

std::string NodeString(const mpv_node* n) {
  return n && n->format == MPV_FORMAT_STRING ? std::string(n->u.string) : std::string();
}

double NodeNumber(const mpv_node* n) {
  if (!n) return 0;
  if (n->format == MPV_FORMAT_INT64) return double(n->u.int64);
  if (n->format == MPV_FORMAT_DOUBLE) return n->u.double_;
  return 0;
}

bool NodeFlag(const mpv_node* n) { return n && n->format == MPV_FORMAT_FLAG && n->u.flag; }

// The picture track mpv plays: the selected video track that is not a cover picture, or
// before selection (while the file is preloaded) the first such track.
const mpv_node* VideoTrack(const mpv_node& list, bool selected_only) {
  if (list.format != MPV_FORMAT_NODE_ARRAY) return nullptr;
  for (int i = 0; i < list.u.list->num; ++i) {
    const mpv_node& t = list.u.list->values[i];
    if (NodeString(MapGet(t, "type")) != "video" || NodeFlag(MapGet(t, "albumart"))) continue;
    if (selected_only && !NodeFlag(MapGet(t, "selected"))) continue;
    return &t;
  }
  return nullptr;
}

// Seconds as mpv reads them, whatever the process's numeric locale.
std::string SecondsText(double s) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

int Rotation(const mpv_node* track) {
  const int r = int(NodeNumber(MapGet(*track, "demux-rotation")));
  return ((r % 360) + 360) % 360;
}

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

std::string Capitalised(std::string s) {
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

struct MovieEngine::Link {
  std::weak_ptr<MovieEngine> engine;
  std::atomic<bool> wake_pending{false};
  std::atomic<bool> render_pending{false};
};

void MovieEngine::HandleDeleter::operator()(mpv_handle* h) const { mpv_terminate_destroy(h); }
void MovieEngine::RenderDeleter::operator()(mpv_render_context* r) const {
  mpv_render_context_free(r);
}

void MovieEngine::FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

void MovieEngine::DisableAudio(bool off) { g_audio_disabled = off; }
bool MovieEngine::AudioDisabled() { return g_audio_disabled; }
void MovieEngine::RefuseNextRequest(const std::string& name) { g_refuse_next = name; }

MovieEngine::MovieEngine() : link_(std::make_shared<Link>()) {
  life_.start();
  reverse_timer_.setInterval(20);
  QObject::connect(&reverse_timer_, &QTimer::timeout, [this] { ReverseTick(); });
  pending_timer_.setSingleShot(true);
  pending_timer_.setInterval(100);
  QObject::connect(&pending_timer_, &QTimer::timeout, [this] {
    if (!frame_pending_) return;
    auto self = shared_from_this();
    RenderIntoFrame();
    if (FrameReady) FrameReady();
  });
}

MovieEngine::~MovieEngine() {
  // After these calls return libmpv calls neither callback again; work already posted finds
  // the engine gone through its weak reference.
  if (render_) mpv_render_context_set_update_callback(render_.get(), nullptr, nullptr);
  if (mpv_) mpv_set_wakeup_callback(mpv_.get(), nullptr, nullptr);
}

std::shared_ptr<MovieEngine> MovieEngine::Create(std::string* error) {
  std::shared_ptr<MovieEngine> e(new MovieEngine());
  e->link_->engine = e;
  if (!e->Start(error)) return nullptr;
  return e;
}

bool MovieEngine::Start(std::string* error) {
  mpv_.reset(mpv_create());
  if (!mpv_) {
    if (error) *error = "The playback engine could not be started.";
    return false;
  }
  mpv_handle* h = mpv_.get();
  // The core is not running yet, so these synchronous calls cannot wait on anything.
  const std::pair<const char*, const char*> options[] = {
      {"config", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"ytdl", "no"},
      {"osc", "no"}, {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"},
      {"idle", "yes"}, {"keep-open", "yes"}, {"pause", "yes"}, {"vo", "libmpv"},
      {"hwdec", "no"}, {"osd-level", "0"}, {"osd-bar", "no"},
      // Direct rendering into the output's buffers cannot work with the software renderer;
      // mpv finds that out only after trying, which delays the first frame.
      {"vd-lavc-dr", "no"},
      // Without this each render call waits until the frame's display time.
      {"video-timing-offset", "0"},
      // mpv's own rotation crashes the software renderer; a filter turns the picture instead.
      {"video-rotate", "no"},
      // The picture is rendered at the size it is shown at, which keeps the film's shape;
      // mpv's own fitting could round a pixel differently and add bars of its own.
      {"keepaspect", "no"},
      {"hr-seek", "yes"}, {"audio-display", "no"}, {"sub-auto", "no"},
      {"audio-file-auto", "no"}, {"cover-art-auto", "no"},
      // Bounded demuxer buffers: a local file needs little read-ahead.
      {"demuxer-max-bytes", "32MiB"}, {"demuxer-max-back-bytes", "16MiB"},
      // The picture is converted to RGB on the event loop for every frame. libswscale's
      // unscaled converters do that in a third of the time of zimg plus mpv's repacking
      // (measured at 1080p); "sws-fast" lets swscale take them.
      {"sws-allow-zimg", "no"}, {"sws-fast", "yes"}, {"sws-scaler", "bilinear"},
      // Fewer frames queued ahead of the output: an earlier first frame and quicker seeks.
      {"video-latency-hacks", "yes"},
  };
  for (const auto& [name, value] : options) mpv_set_option_string(h, name, value);
  if (g_audio_disabled) mpv_set_option_string(h, "ao", "null");
  mpv_request_log_messages(h, "error");
  if (int rc = mpv_initialize(h); rc < 0) {
    if (error) *error = std::string("The playback engine could not be started: ") + mpv_error_string(rc);
    return false;
  }

  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context* rc = nullptr;
  if (int err = mpv_render_context_create(&rc, h, params); err < 0) {
    if (error) *error = std::string("The picture renderer could not be started: ") + mpv_error_string(err);
    return false;
  }
  render_.reset(rc);

  mpv_observe_property(h, kObsTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(h, kObsEof, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(h, kObsDecoderDrops, "frame-drop-count", MPV_FORMAT_INT64);
  mpv_observe_property(h, kObsOutputDrops, "vo-drop-frame-count", MPV_FORMAT_INT64);
  mpv_hook_add(h, kHookPreloaded, "on_preloaded", 0);

  Link* link = link_.get();
  mpv_set_wakeup_callback(
      h,
      [](void* ctx) {
        auto* l = static_cast<Link*>(ctx);
        if (l->wake_pending.exchange(true)) return;
        std::weak_ptr<MovieEngine> weak = l->engine;
        PostToEventLoop([weak] {
          if (auto e = weak.lock()) {
            e->link_->wake_pending = false;
            e->DrainEvents();
          }
        });
      },
      link);
  mpv_render_context_set_update_callback(
      rc,
      [](void* ctx) {
        auto* l = static_cast<Link*>(ctx);
        if (l->render_pending.exchange(true)) return;
        std::weak_ptr<MovieEngine> weak = l->engine;
        PostToEventLoop([weak] {
          if (auto e = weak.lock()) {
            e->link_->render_pending = false;
            e->RenderFrame();
          }
        });
      },
      link);
  return true;
}

MovieEngine::OpenResult MovieEngine::Open(const std::string& path, int timeout_ms) {
  open_state_ = OpenState::Loading;
  info_ = OpenResult{};
  pending_replies_ = 0;
  replies_done_ = false;
  first_restart_ = false;
  last_error_line_.clear();
  const char* cmd[] = {"loadfile", path.c_str(), "replace", nullptr};
  if (int rc = mpv_command_async(mpv_.get(), kIgnore, cmd); rc < 0) {
    info_.error = Capitalised(mpv_error_string(rc)) + ".";
    return info_;
  }

  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    loop.quit();
  });
  QTimer poll;  // the state changes inside posted work; look at it between events
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (open_state_ != OpenState::Loading && pending_replies_ == 0) loop.quit();
  });
  timeout.start(timeout_ms);
  poll.start(5);
  auto self = shared_from_this();
  // Quitting the application ends every running loop, this one too (and one started after
  // the quit returns at once); the quit goes on once the open returns.
  loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (open_state_ == OpenState::Loading) {
    open_state_ = OpenState::Failed;
    if (timed_out) {
      info_.error = "The film did not open within " + std::to_string(timeout_ms / 1000) + " seconds.";
    } else {
      info_.abandoned = true;
      info_.error = "The program quit while the film was opening.";
    }
    const char* stop[] = {"stop", nullptr};
    mpv_command_async(mpv_.get(), kIgnore, stop);
  }
  info_.ok = open_state_ == OpenState::Loaded;
  if (info_.ok) info_.error.clear();
  if (info_.ok) StartShuttleDecoder(path);
  return info_;
}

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
  mpv_handle* h = mpv_.get();
  switch (ev.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* msg = static_cast<const mpv_event_log_message*>(ev.data);
      std::string text = msg->text ? msg->text : "";
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
      if (!text.empty()) last_error_line_ = text;
      break;
    }
    case MPV_EVENT_HOOK: {
      // The file's tracks are known but no decoder runs yet: choose the turning filter now.
      const auto* hook = static_cast<const mpv_event_hook*>(ev.data);
      if (ev.reply_userdata == kHookPreloaded) {
        const uint64_t id = hook->id;
        // The hook id rides in the reply id's upper bits, above the reply kind.
        if (int rc = GetAsync(h, kPreloadTracks | (id << 16), "track-list", MPV_FORMAT_NODE); rc < 0) {
          OpenRequestRefused(rc);
          mpv_hook_continue(h, id);
        }
      } else {
        mpv_hook_continue(h, hook->id);
      }
      break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
      const auto* prop = static_cast<const mpv_event_property*>(ev.data);
      const uint64_t kind = ev.reply_userdata & 0xffff;
      const mpv_node* node =
          ev.error >= 0 && prop->format == MPV_FORMAT_NODE ? static_cast<const mpv_node*>(prop->data) : nullptr;
      if (kind == kPreloadTracks) {
        const uint64_t hook_id = ev.reply_userdata >> 16;
        std::string vf;
        if (node) {
          if (const mpv_node* track = VideoTrack(*node, false)) {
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
            switch (Rotation(track)) {
              case 90: vf = "lavfi=[transpose=clock]"; break;
              case 180: vf = "lavfi=[hflip,vflip]"; break;
              case 270: vf = "lavfi=[transpose=cclock]"; break;
              default: break;
            }
          }
        }
        if (int rc = SetStringAsync(h, kPreloadFilter | (hook_id << 16), "vf", vf.c_str()); rc < 0) {
          // No reply will come to continue the hook: mpv would hold the file until the time-out.
          OpenRequestRefused(rc);
          mpv_hook_continue(h, hook_id);
        }
        break;
      }
      if (kind == kTimePos) {
        if (ev.error >= 0 && prop->format == MPV_FORMAT_DOUBLE && !seeking_)
          time_pos_ = *static_cast<double*>(prop->data);
        break;
      }
      if (open_state_ != OpenState::Loading && !(open_state_ == OpenState::Failed && pending_replies_ > 0))
        break;
      if (kind == kTracks && node) {
        if (const mpv_node* track = VideoTrack(*node, true)) {
          double w = NodeNumber(MapGet(*track, "demux-w"));
          double hh = NodeNumber(MapGet(*track, "demux-h"));
          const double par = NodeNumber(MapGet(*track, "demux-par"));
          // mpv's rule for non-square pixels: stretch one side, never shrink the other.
          if (par > 0 && std::fabs(par - 1) > 1e-6) {
            if (par > 1) w = w * par;
            else hh = hh / par;
          }
          const int rot = Rotation(track);
          if (rot == 90 || rot == 270) std::swap(w, hh);
          info_.width = int32_t(std::lround(w));
          info_.height = int32_t(std::lround(hh));
          info_.fps = NodeNumber(MapGet(*track, "demux-fps"));
        }
      } else if (kind == kDuration && ev.error >= 0 && prop->format == MPV_FORMAT_DOUBLE) {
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
        if (open_state_ == OpenState::Loading && first_restart_) open_state_ = OpenState::Loaded;
      }
      break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
      if ((ev.reply_userdata & 0xffff) == kPreloadFilter) mpv_hook_continue(h, ev.reply_userdata >> 16);
      break;
    case MPV_EVENT_COMMAND_REPLY:
      if (ev.reply_userdata == kSeek && seeks_in_flight_ > 0) --seeks_in_flight_;
      break;
    case MPV_EVENT_FILE_LOADED:
      if (open_state_ == OpenState::Loading) {
        const std::pair<Reply, const char*> asks[] = {
            {kTracks, "track-list"}, {kDuration, "duration"}, {kMetadata, "metadata"}};
        for (const auto& [reply, name] : asks) {
          const mpv_format format = reply == kDuration ? MPV_FORMAT_DOUBLE : MPV_FORMAT_NODE;
          if (int rc = GetAsync(h, reply, name, format); rc < 0) OpenRequestRefused(rc);
          else ++pending_replies_;
        }
      }
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      if (open_state_ == OpenState::Loading) {
        first_restart_ = true;
        if (replies_done_) open_state_ = OpenState::Loaded;
      }
      if (seeks_in_flight_ == 0 && seeking_) {
        seeking_ = false;
        // Until mpv's answer comes the position is where the exact seek went, not where the
        // film was before it.
        time_pos_ = seek_target_;
        if (reverse_timer_.isActive() && reverse_seek_clock_.isValid())
          reverse_exact_ = reverse_seek_clock_.elapsed() < kSlowSeekMs;
        // mpv may have had its frame before the seek's end was known, or only a redraw of the
        // old one: the shuttle's picture gives way a moment later, for mpv's current frame.
        if (shuttle_showing_ && !shuttle_owns_position_ && renders_since_seek_ > 0) ReleaseShuttleSoon();
        mpv_get_property_async(h, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
      }
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
      if (open_state_ == OpenState::Loading && end->reason == MPV_END_FILE_REASON_ERROR) {
        info_.error = Capitalised(mpv_error_string(end->error)) + ".";
        if (!last_error_line_.empty()) info_.error += " " + last_error_line_;
        open_state_ = OpenState::Failed;
      }
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* prop = static_cast<const mpv_event_property*>(ev.data);
      if (ev.reply_userdata == kObsTimePos && prop->format == MPV_FORMAT_DOUBLE) {
        if (!seeking_) time_pos_ = *static_cast<double*>(prop->data);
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
      break;
    }
    default:
      break;
  }
}

void MovieEngine::SetViewSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width != view_w_ || height != view_h_) frame_current_ = false;
  view_w_ = width;
  view_h_ = height;
  if (shuttle_) {
    int w, h;
    PictureSize(&w, &h);
    shuttle_->SetSize(w, h);
  }
}

void MovieEngine::RenderFrame() {
  if (!render_) return;
  auto self = shared_from_this();
  const uint64_t flags = mpv_render_context_update(render_.get());
  if (!(flags & MPV_RENDER_UPDATE_FRAME)) return;
  NoteMpvFrame();
  frame_pending_ = true;
  frame_current_ = false;
  if (PaintsDirectly && PaintsDirectly()) {
    // mpv's output waits for this frame to be rendered before it goes on; a paint that does
    // not come (a window hidden meanwhile) must not hold playback.
    pending_timer_.start();
  } else {
    RenderIntoFrame();
  }
  if (FrameReady) FrameReady();
}

bool MovieEngine::RenderInto(unsigned char* pixels, int width, int height, size_t stride, bool alpha) {
  if (!render_ || !pixels || width <= 0 || height <= 0) return false;
  int size[2] = {width, height};
  const bool le = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
  const char* format = alpha ? (le ? "bgra" : "argb") : (le ? "bgr0" : "0rgb");
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},
      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
      {MPV_RENDER_PARAM_SW_STRIDE, &stride},
      {MPV_RENDER_PARAM_SW_POINTER, pixels},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_render(render_.get(), params) < 0) return false;
  if (pixels != buffer_.get() && buffer_) {
    // Painted directly: the image of the other way is not needed meanwhile.
    frame_ = QImage();
    buffer_.reset();
    frame_current_ = false;
  }
  if (frame_pending_) {
    frame_pending_ = false;
    pending_timer_.stop();
    ++frames_shown_;
    if (first_frame_ms_ < 0) first_frame_ms_ = life_.elapsed();
  }
  return true;
}

void MovieEngine::UpdateFrame() {
  if (!frame_current_) RenderIntoFrame();
}

void MovieEngine::RenderIntoFrame() {
  // The film's display size, scaled down to the view; never up, the view scales when painting.
  double nw = info_.width > 0 ? info_.width : 640, nh = info_.height > 0 ? info_.height : 360;
  double scale = 1;
  if (view_w_ > 0 && view_h_ > 0) scale = std::min({1.0, view_w_ / nw, view_h_ / nh});
  const int w = std::max(1, int(std::lround(nw * scale)));
  const int h = std::max(1, int(std::lround(nh * scale)));
  if (frame_.width() != w || frame_.height() != h) {
    // Lines and buffer aligned to 64 bytes let mpv convert straight into the buffer.
    const size_t stride = (size_t(w) * 4 + 63) / 64 * 64;
    frame_ = QImage();
    buffer_.reset(static_cast<uchar*>(std::aligned_alloc(64, stride * size_t(h))));
    if (!buffer_) {
      // No memory for the picture: nothing is drawn until a later frame finds some.
      frame_current_ = false;
      return;
    }
    std::memset(buffer_.get(), 0, stride * size_t(h));
    // "bgr0" is Qt's native RGB32 layout on little-endian machines: painting needs no conversion.
    frame_ = QImage(buffer_.get(), w, h, qsizetype(stride), QImage::Format_RGB32);
  }
  frame_current_ = RenderInto(buffer_.get(), w, h, size_t(frame_.bytesPerLine()));
}

double MovieEngine::Position() const {
  if (shuttle_mode_ != ShuttleMode::Off) {
    const double t = shuttle_->Target(ShuttleDecoder::Clock::now());
    return shuttle_->TimeOf(std::clamp<int64_t>(int64_t(std::llround(t)), 0, shuttle_->FrameCount() - 1));
  }
  if (shuttle_owns_position_) return shuttle_->TimeOf(CurrentIndex());
  if (seeking_) return seek_target_;
  return step_target_ >= 0 ? step_target_ : time_pos_;
}

void MovieEngine::SetFlag(const char* name, bool value) {
  int flag = value ? 1 : 0;
  mpv_set_property_async(mpv_.get(), kIgnore, name, MPV_FORMAT_FLAG, &flag);
}

void MovieEngine::SetString(const char* name, const std::string& value) {
  const char* v = value.c_str();
  mpv_set_property_async(mpv_.get(), kIgnore, name, MPV_FORMAT_STRING, &v);
}

void MovieEngine::Command(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  mpv_command_async(mpv_.get(), kIgnore, argv.data());
}

void MovieEngine::SetRate(double rate) {
  if (!mpv_) return;
  if (std::isnan(rate)) rate = 0;
  rate = std::clamp(rate, -32.0, 32.0);
  if (rate > 0 && eof_ && !seeking_ && !shuttle_owns_position_) {
    // At the end mpv pauses again at once: forward the film cannot move, so the engine stays
    // stopped and reports it as any stop of its own, on the event loop.
    rate = 0;
    PostStopByItself();
  }
  const double old = rate_;
  rate_ = rate;
  // The shuttle plays in reverse and fast; mpv at normal and double speed.
  if (ShuttleUsable() && (rate < 0 || rate > 2)) {
    StartShuttle(rate);
    return;
  }
  if (shuttle_mode_ != ShuttleMode::Off || shuttle_owns_position_) {
    LeaveShuttle(rate);
    return;
  }
  if (rate == 0) {
    reverse_timer_.stop();
    SetFlag("pause", true);
    // A step back right after playing finds its frames ready. mpv may show a few more frames
    // than the position it last reported.
    if (old > 0 && ShuttleUsable()) PrepareStepsBack(shuttle_->IndexAt(Position()) + 8);
    return;
  }
  step_target_ = -1;  // playing moves on from wherever the steps got to
  if (rate > 0) {
    reverse_timer_.stop();
    // Forward play is mpv's alone: the frames kept for steps back and the decoder go.
    if (shuttle_) shuttle_->Idle();
    double speed = rate;
    mpv_set_property_async(mpv_.get(), kIgnore, "speed", MPV_FORMAT_DOUBLE, &speed);
    SetFlag("pause", false);
    return;
  }
  // Reverse play steps the paused film back by timed seeks. mpv's own backward mode
  // (play-dir=backward) was measured here: on libmpv 0.35 it takes a second to show its first
  // frame whatever the film, and it queues a whole keyframe interval of decoded frames, which
  // grows without bound on films with sparse keyframes.
  if (old >= 0) SetFlag("pause", true);
  reverse_anchor_pos_ = Position();
  reverse_clock_.start();
  if (!reverse_timer_.isActive()) {
    // The first step comes from the timer, so that reaching the start is reported on the event
    // loop, never from within this call.
    reverse_exact_ = true;
    reverse_timer_.start();
  }
}

void MovieEngine::ReverseTick() {
  if (rate_ >= 0) {
    reverse_timer_.stop();
    return;
  }
  if (seeking_ || seeks_in_flight_ > 0) return;
  const double target = reverse_anchor_pos_ - static_cast<double>(reverse_clock_.elapsed()) / 1000.0 * std::fabs(rate_);
  if (target <= 0) {
    Seek(0);
    StopByItself();
    return;
  }
  // Nothing to show until the clock has moved by a frame.
  if (std::fabs(time_pos_ - target) < FrameDuration() * 0.5) return;
  reverse_seek_clock_.start();
  seek_target_ = target;
  seeking_ = true;
  ++seeks_in_flight_;
  const std::string pos = SecondsText(target);
  // Exact seeks decode from the keyframe before the target; when that is slow (sparse
  // keyframes, large pictures) keyframes alone keep the picture moving.
  const char* cmd[] = {"seek", pos.c_str(), reverse_exact_ ? "absolute+exact" : "absolute+keyframes", nullptr};
  mpv_command_async(mpv_.get(), kSeek, cmd);
}

void MovieEngine::PostStopByItself() {
  if (stop_posted_) return;
  stop_posted_ = true;
  std::weak_ptr<MovieEngine> weak = weak_from_this();
  PostToEventLoop([weak] {
    auto e = weak.lock();
    if (!e) return;
    e->stop_posted_ = false;
    // Played again meanwhile (from an earlier position): nothing stopped.
    if (e->rate_ == 0 && e->StoppedByItself) e->StoppedByItself();
  });
}

void MovieEngine::OpenRequestRefused(int error) {
  if (open_state_ != OpenState::Loading) return;
  open_state_ = OpenState::Failed;
  info_.error = "The playback engine refused a request: " + std::string(mpv_error_string(error)) + ".";
}

void MovieEngine::StopByItself() {
  rate_ = 0;
  reverse_timer_.stop();
  SetFlag("pause", true);
  if (StoppedByItself) StoppedByItself();
}

void MovieEngine::Seek(double seconds) {
  if (!mpv_) return;
  if (std::isnan(seconds)) return;
  seconds = std::max(0.0, seconds);
  if (info_.duration > 0) seconds = std::min(seconds, info_.duration);
  // A forward step plays the film until its frame is shown; a seek ends the step but not the
  // playing, so a stopped film is paused again first.
  if (rate_ == 0 && step_target_ >= 0) SetFlag("pause", true);
  if (shuttle_mode_ != ShuttleMode::Off) {
    // The shuttle plays on from there; mpv follows when the shuttle hands back.
    StartShuttle(rate_, shuttle_->IndexAt(seconds));
    return;
  }
  // A jump on a paused film: the shuttle decodes the frame too, and shows it if it is first.
  const bool jump = rate_ == 0 && !shuttle_showing_;
  shuttle_owns_position_ = false;
  back_wanted_ = -1;
  renders_since_seek_ = 0;
  seek_target_ = seconds;
  seeking_ = true;
  step_target_ = -1;
  ++seeks_in_flight_;
  if (reverse_timer_.isActive()) {
    reverse_anchor_pos_ = seconds;
    reverse_clock_.start();
  }
  const std::string pos = SecondsText(seconds);
  const char* cmd[] = {"seek", pos.c_str(), "absolute+exact", nullptr};
  mpv_command_async(mpv_.get(), kSeek, cmd);
  if (jump) HelpJump(seconds);
}

void MovieEngine::StepFrames(int32_t n) {
  if (!mpv_ || n == 0) return;
  if (rate_ != 0) SetRate(0);
  if (StepFromShuttle(n)) return;
  // mpv forgets frame steps queued behind a seek that has not run yet. While an own seek is on
  // its way the step moves that seek's target instead; the seek decodes up to it anyway.
  if (seeking_) {
    Seek(seek_target_ + n * FrameDuration());
    return;
  }
  if (n > 0) {
    // A forward step plays the next frame at its own pace, a frame's time late. At the
    // highest speed it shows at once; playing sets the speed again before it starts.
    double fast = 100;
    mpv_set_property_async(mpv_.get(), kIgnore, "speed", MPV_FORMAT_DOUBLE, &fast);
    for (int32_t i = 0; i < n; ++i) Command({"frame-step"});
    step_target_ = Position() + n * FrameDuration();
    return;
  }
  // Back by an exact seek to the earlier frame: measured a fifth quicker than mpv's own back
  // step, it answers Position() at once and several steps make a single seek. It counts from
  // where forward steps still on their way will have put the film.
  Seek(Position() + n * FrameDuration());
}

}  // namespace platform

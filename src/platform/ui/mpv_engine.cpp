#include "platform/ui/qt/mpv_engine.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/ui/eventloop.h"
#include "platform/ui/qt/mpv_requests.h"

// Making the engine: its mpv player, render context and the callbacks that wake the event loop.

namespace platform {

struct MovieEngine::Link {
  std::weak_ptr<MovieEngine> engine;
  std::atomic<bool> wake_pending{false};
  std::atomic<bool> render_pending{false};
};

void MovieEngine::HandleDeleter::operator()(mpv_handle* h) const { mpv_terminate_destroy(h); }
void MovieEngine::RenderDeleter::operator()(mpv_render_context* r) const { mpv_render_context_free(r); }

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
      {"config", "no"},
      {"terminal", "no"},
      {"load-scripts", "no"},
      // mpv's built-in scripts (its statistics page, console and automatic profiles) each run a
      // Lua interpreter of their own; the player uses none of them.
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"idle", "yes"},
      {"keep-open", "yes"},
      {"pause", "yes"},
      {"vo", "libmpv"},
      {"hwdec", "no"},
      {"osd-level", "0"},
      {"osd-bar", "no"},
      // mpv's on-screen display is never shown: it needs no fonts (loading them took ~15 ms of
      // every open). Subtitles keep their own font setting.
      {"osd-font-provider", "none"},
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
      {"hr-seek", "yes"},
      // A film is one file: mpv opens nothing it names (playlists, segments, concatenated or
      // linked files, archives' members). libavformat reads the film through mpv's own stream,
      // so it needs no protocol at all: a whitelist naming none also stops the demuxers that
      // open files without asking mpv (a concatenation list), and a read that waits on such a
      // file could not be cut short on close.
      {"access-references", "no"},
      {"demuxer-lavf-o", "protocol_whitelist=none"},
      {"audio-display", "no"},
      {"sub-auto", "no"},
      {"audio-file-auto", "no"},
      {"cover-art-auto", "no"},
      // Bounded demuxer buffers: a local file needs little read-ahead.
      {"demuxer-max-bytes", "32MiB"},
      {"demuxer-max-back-bytes", "16MiB"},
      // The picture is converted to RGB on the event loop for every frame. libswscale's
      // unscaled converters do that in a third of the time of zimg plus mpv's repacking
      // (measured at 1080p); "sws-fast" lets swscale take them.
      {"sws-allow-zimg", "no"},
      {"sws-fast", "yes"},
      {"sws-scaler", "bilinear"},
      // Fewer frames queued ahead of the output: an earlier first frame and quicker seeks.
      {"video-latency-hacks", "yes"},
      // With no sound device (or a busy one) the film still opens and plays, silently.
      {"audio-fallback-to-null", "yes"},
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

}  // namespace platform

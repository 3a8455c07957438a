#pragma once

// The playback engine: one libmpv player for one opened film, drawn through libmpv's software
// render API into a QImage. Private to the platform; MoviePlayer is its only user.
//
// Threading rule: every member is called on the event loop, and the engine talks outward only
// there. libmpv's wakeup and render-update callbacks run on libmpv's own threads; they do
// nothing but post a drain of the event queue or a render to the event loop. On the event loop
// the engine makes only asynchronous requests to libmpv (commands, property sets and gets), so
// it never blocks on mpv's core while mpv's video output waits for a render on this thread.
// The one exception is the render call itself, which mpv designs to be made from the thread
// that owns the picture. Opening waits for mpv in a nested event loop that handles no user
// input.
//
// The engine keeps what it last learned from mpv (position, end of file) as observed
// properties, so every getter answers at once from that state.
//
// Forward play at normal and double speed is mpv's. Reverse play, the fast rates and steps back
// are the shuttle's (shuttle_decoder.h): a second decoder of the same file on its own thread,
// whose frames the engine presents along its own clock on the event loop, in place of mpv's
// paused picture. When the shuttle stops or hands back to mpv, mpv is brought to the shuttle's
// frame by an exact seek and the shuttle's picture stays until mpv has drawn that frame. Until
// the shuttle has indexed the film (or for a film it cannot serve) reverse play falls back to
// seeking the paused film back along the clock.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/shuttle_decoder.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_event_log_message;
struct mpv_event_end_file;
struct mpv_node;
class QEventLoop;

namespace platform {

class MovieEngine : public std::enable_shared_from_this<MovieEngine> {
 public:
  struct OpenResult {
    bool ok = false;
    std::string error;
    int32_t width = 0;  // display size, rotation applied; 0 × 0 without a picture
    int32_t height = 0;
    double duration = 0;
    double fps = 0;                           // 0 when unknown
    std::map<std::string, std::string> tags;  // keys folded to lower case
    // The program quit while the film was opening: given up, not a fault of the film.
    bool abandoned = false;
  };

  // Makes an engine with its mpv player and render context; nil with *error when libmpv
  // refuses to start.
  static std::shared_ptr<MovieEngine> Create(std::string* error);
  ~MovieEngine();
  MovieEngine(const MovieEngine&) = delete;
  MovieEngine& operator=(const MovieEngine&) = delete;

  // Loads the file, paused on its first frame, and waits for the outcome for up to
  // timeout_ms milliseconds in a nested event loop that excludes user input. Quitting the
  // application ends that loop: the open is then abandoned.
  OpenResult Open(const std::string& path, int timeout_ms = 10000);

  // Tests: the next asynchronous request of an open about `name` (a property) is refused, as
  // mpv refuses a request whose reply it cannot queue. An empty name refuses nothing.
  static void RefuseNextRequest(const std::string& name);

  // Tests and CI have no sound device to spare: with audio disabled, new engines play no
  // audio track (and a film that has only sound plays on mpv's null output).
  static void DisableAudio(bool off);
  static bool AudioDisabled();

  // --- playback ---
  // 0 pauses; positive plays forward, negative in reverse; held to ±32. At the end of the film
  // a forward rate leaves the engine stopped, and it reports that through StoppedByItself.
  void SetRate(double rate);
  double Rate() const { return rate_; }
  bool Playing() const { return rate_ != 0; }
  double Position() const;
  // Goes to a position; a jump the user asked for is helped by the shuttle's decoder whenever
  // the film is paused (an internal seek only when mpv's picture is showing).
  void Seek(double seconds, bool user_jump = false);
  void StepFrames(int32_t n);
  double Duration() const { return info_.duration; }
  double FrameDuration() const { return info_.fps > 0 ? 1.0 / info_.fps : 0.04; }

  // Raised on the event loop when the engine stops by itself (the end or the start of the film
  // was reached, or a forward rate was set at the end). Never raised from within SetRate.
  std::function<void()> StoppedByItself;

  // --- picture ---
  // A new frame goes one of two ways. When PaintsDirectly answers true, the frame waits for the
  // next paint, which renders it straight into the memory that goes on screen (RenderInto):
  // one conversion, no copy. Otherwise it is rendered at once into Frame(), for a paint that
  // draws that image. A frame waiting longer than a moment for its paint goes into Frame().
  std::function<bool()> PaintsDirectly;
  // Renders the newest frame, or the current one again, into 32-bit pixels in Qt's RGB32
  // layout (B, G, R, X in memory), stretched to width × height; the first render of a new frame counts it as
  // shown. Nothing outside the width × height pixels is written: where libswscale would convert
  // in place (its converters write whole blocks of pixels past the end of a line), the frame is
  // rendered into a padded buffer and its lines copied, unless `slack` says that every line is
  // followed by at least PlaneLayout::kSlack bytes that may be written. False when nothing was
  // rendered. With alpha the fourth byte is an opaque alpha (premultiplied ARGB32) rather than padding.
  bool RenderInto(unsigned char* pixels, int width, int height, size_t stride, bool alpha = false,
                  bool slack = false);
  // Brings Frame() up to date with the current frame at the view size (for a paint that cannot
  // render directly).
  void UpdateFrame();
  // The widget size the picture is shown at, in device pixels; Frame() holds the film's display
  // size fitted to it.
  void SetViewSize(int width, int height);
  const QImage& Frame() const { return frame_; }
  uint64_t FramesShown() const { return frames_shown_; }
  // Raised on the event loop when a new frame is ready: rendered into Frame(), or waiting for
  // the paint that renders it directly.
  std::function<void()> FrameReady;

  // mpv's counts of frames dropped by the decoder and by the output (benchmarks).
  int64_t DroppedFrames() const { return dropped_decoder_ + dropped_output_; }
  // Milliseconds from the engine's creation to its first rendered frame; -1 before it.
  int64_t FirstFrameMs() const { return first_frame_ms_; }
  // Whether reverse play has gone over to keyframe seeks because exact ones were slow.
  bool ReverseOnKeyframes() const { return !reverse_exact_; }

  // --- the shuttle ---
  // The shuttle's picture while it is shown in place of mpv's; nil otherwise.
  const QImage* ShuttlePicture() const { return shuttle_showing_ ? &shuttle_image_ : nullptr; }
  // Raised on the event loop after every picture the shuttle presents (tests read it here; what
  // reaches the screen, mpv's pictures too, is MoviePlayer::PicturePainted).
  std::function<void(const QImage&)> Presented;
  // Whether the shuttle decoder has indexed the film (tests and benchmarks wait for it).
  bool ShuttleReady() const { return shuttle_ && shuttle_->Ready(); }
  // The shuttle's cache, in bytes, now and at its highest (benchmarks).
  size_t ShuttleCacheBytes() const { return shuttle_ ? shuttle_->CacheBytes() : 0; }
  size_t ShuttlePeakCacheBytes() const { return shuttle_ ? shuttle_->PeakCacheBytes() : 0; }
  // Whether the shuttle holds a frame ready to show (tests).
  bool ShuttleHolds(int64_t frame) const { return shuttle_ && shuttle_->Find(frame) != nullptr; }
  // Whether the shuttle's timer runs: it should only while the shuttle plays or waits for a
  // frame on its way (tests).
  bool ShuttleTimerRunning() const { return shuttle_timer_.isActive(); }
  // Drops every frame the shuttle holds (the film's window went away).
  void FreeShuttle();

 private:
  struct HandleDeleter {
    void operator()(mpv_handle* h) const;
  };
  struct RenderDeleter {
    void operator()(mpv_render_context* r) const;
  };
  // Shared with the callbacks' posted work so that a post arriving after the engine is gone
  // finds nothing to do.
  struct Link;

  MovieEngine();
  bool Start(std::string* error);
  // mpv's events (mpv_engine_events.cpp), one handler for each kind.
  void DrainEvents();
  void HandleEvent(const mpv_event& ev);
  void OnLogMessage(const mpv_event_log_message& msg);
  void OnHook(const mpv_event& ev);
  void OnPreloadTracks(const mpv_node* tracks, uint64_t hook_id);
  void OnGetPropertyReply(const mpv_event& ev);
  void OnSetPropertyReply(const mpv_event& ev);
  void OnCommandReply(const mpv_event& ev);
  void OnFileLoaded();
  void OnPlaybackRestart();
  void OnEndFile(const mpv_event_end_file& end);
  // mpv was seen at `mpv_pos`: the last seek is confirmed where it went there.
  void ConfirmSeek(double mpv_pos);
  void OnPropertyChange(const mpv_event& ev);
  // Ends the open's wait once the open has settled: loaded or failed, with no reply to come.
  void OpenMaySettle();
  // Asks for the picture's size as decoded, where the container gave none; true when the open
  // waits for the answer (or failed asking).
  bool AskOutputSize();
  void RenderFrame();
  void RenderIntoFrame();
  void ReverseTick();
  void StopByItself();
  // The shuttle.
  bool ShuttleUsable() const;
  void StartShuttleDecoder(const std::string& path);
  void PictureSize(int* w, int* h) const;
  void StartShuttle(double rate, int64_t from = -1);
  void LeaveShuttle(double rate);
  void ShuttleTick();
  void PresentShuttle(const ShuttleFrame& f);
  void FinishShuttle(int64_t at);
  // The decoder gave its plan up: mpv goes on from where the shuttle stands.
  void ShuttleGaveUp();
  int64_t CurrentIndex() const;
  // The position of a frame: the shown frame's own time, others' by their numbers (without the
  // shuttle, by the frame rate).
  double TimeOfFrame(int64_t index) const;
  void NoteMpvFrame();
  void ReleaseShuttleSoon();
  bool StepFromShuttle(int32_t n);
  // The frame a step back to `to` shows, once the shuttle holds it; nil while it does not.
  std::shared_ptr<const ShuttleFrame> BackFrame(int64_t to) const;
  void PrepareStepsBack(int64_t before, int64_t keep_through = -1);
  void HelpJump(double seconds);
  void PostStopByItself();
  // Sends mpv to a position (exact, or to the keyframe before it).
  void MpvSeek(double seconds, bool exact);
  // Frames counted whole: the frame at a time (the nearest).
  int64_t FrameAt(double seconds) const;
  void OpenRequestRefused(int error);
  void SetFlag(const char* name, bool value);
  void SetString(const char* name, const std::string& value);
  void Command(std::initializer_list<const char*> args);

  // Declared first so that it is destroyed last: the render context must go before the handle.
  std::unique_ptr<mpv_handle, HandleDeleter> mpv_;
  std::unique_ptr<mpv_render_context, RenderDeleter> render_;
  std::shared_ptr<Link> link_;

  enum class OpenState { Idle, Loading, Loaded, Failed };
  OpenState open_state_ = OpenState::Idle;
  OpenResult info_;
  int pending_replies_ = 0;
  QEventLoop* open_loop_ = nullptr;  // the open's wait, while it runs
  bool replies_done_ = false;
  bool first_restart_ = false;
  std::string open_path_;
  // The container gave no picture size (MPEG-4 Part 2 in MP4, which mpv reads without probing
  // the streams): it is taken from the first decoded picture once that is out.
  bool size_from_output_ = false, output_size_asked_ = false;
  std::string last_error_line_;

  double rate_ = 0;
  double time_pos_ = 0;  // last observed position
  // mpv's clock against the engine's: mpv's time of the picture it showed at open, and mpv's
  // time at the engine's position 0. A film whose first picture lies before mpv's 0 (frames an
  // edit list puts before the start, negative timestamps) starts at that picture; others keep
  // mpv's times as they are.
  double open_time_ = 0;
  double mpv_zero_ = 0;
  double FromMpv(double t) const { return t - mpv_zero_; }
  double ToMpv(double seconds) const { return seconds + mpv_zero_; }
  // The position of the first picture.
  double FirstPosition() const { return FromMpv(open_time_); }
  bool eof_ = false;
  bool stop_posted_ = false;  // a StoppedByItself is on its way to the event loop
  bool seeking_ = false;      // an own seek is in flight: ignore stale positions
  double seek_target_ = 0;
  int seeks_in_flight_ = 0;
  bool seek_running_ = false;  // mpv has begun a seek and not yet shown its first frame
  // The target of the last seek, until mpv is seen there (-1: none). A seek queued in mpv after
  // an earlier one's restart was sent would take a frame step given meanwhile as its own first
  // frame; forward steps go by seeks until mpv is known to stand where the last seek went.
  double seek_unconfirmed_ = -1;
  double step_target_ = -1;  // where forward steps on their way will put the film; -1: none

  // Reverse play: the paused film is sought back along a clock.
  QTimer reverse_timer_;
  QElapsedTimer reverse_clock_;
  QElapsedTimer reverse_seek_clock_;
  double reverse_anchor_pos_ = 0;
  bool reverse_exact_ = true;

  // The shuttle: its decoder, its clock's timer and the picture it shows.
  enum class ShuttleMode { Off, Reverse, Forward };
  std::unique_ptr<ShuttleDecoder> shuttle_;
  ShuttleMode shuttle_mode_ = ShuttleMode::Off;
  QTimer shuttle_timer_;
  QImage shuttle_image_;
  bool shuttle_showing_ = false;        // its picture is shown in place of mpv's
  bool shuttle_owns_position_ = false;  // paused on its frame; mpv is not there yet
  int64_t shuttle_shown_ = -1;          // the frame its picture shows
  double shuttle_shown_time_ = -1;      // that frame's own time; -1: not known
  int64_t back_wanted_ = -1;            // a step back waiting for its frame
  int64_t back_before_ = -1;            // where the decoder's last preparation for steps back ends
  int64_t jump_wanted_ = -1;            // a jump's frame, from the shuttle unless mpv draws it first
  bool shuttle_refused_ = false;        // the decoder gave a plan up; mpv alone until the size changes
  uint64_t renders_since_seek_ = 0;

  // Rendering into a reused buffer that the image wraps.
  struct FreeDeleter {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char, FreeDeleter> buffer_;
  std::unique_ptr<unsigned char, FreeDeleter> scratch_;  // a padded picture for RenderInto to copy from
  size_t scratch_bytes_ = 0;
  QImage frame_;
  bool frame_current_ = false;  // frame_ holds the current frame at the view size
  bool frame_pending_ = false;  // a new frame waits for a paint
  QTimer pending_timer_;
  int view_w_ = 0, view_h_ = 0;
  uint64_t frames_shown_ = 0;
  QElapsedTimer life_;
  int64_t first_frame_ms_ = -1;
  int64_t dropped_decoder_ = 0, dropped_output_ = 0;
};

}  // namespace platform

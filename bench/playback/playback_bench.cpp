// Plays a film in a window with the platform's MoviePlayer, the way the program shows it, and
// prints machine-readable figures: time from process start to the first frame rendered, frames
// rendered and dropped, CPU seconds and peak resident memory. With "latency" it instead gives
// commands (a frame step each way, a 10 s jump, reverse start) and prints when each was given
// and which frame must show for it; bench/playback/screen_run.py reads the answer off the
// screen. The in-process time to the next rendered frame is printed too, for a run without a
// screen sampler.
//
//   playback_bench FILM SECONDS            (play)
//   playback_bench FILM latency            (key latency)
//
// Times named *_mono_ms are CLOCK_MONOTONIC milliseconds, the clock of bench/screen.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/desktop.h"
#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/mpv_engine.h"
#include "platform/ui/qt_private.h"
#include "platform/ui/window.h"

namespace {

// Milliseconds since this process started, from the kernel's record of its start.
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;  // field 22: start time in clock ticks
  const double start_s = std::stod(field) / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (double(now.tv_sec) + now.tv_nsec / 1e9 - start_s) * 1000.0;
}

double MonoMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class BenchWindow : public platform::Window {
 public:
  platform::MoviePlayer* player = nullptr;
  void CreateControls() override { player = &NewControl<platform::MoviePlayer>("Player"); }
};

// Waits until the engine has rendered a frame after `before`; gives the milliseconds taken.
double UntilNewFrame(platform::MovieEngine& engine, uint64_t before, int limit_ms = 10000) {
  QElapsedTimer t;
  t.start();
  platform::ProcessEvents(limit_ms, [&] { return engine.FramesShown() > before; });
  return engine.FramesShown() > before ? double(t.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILM SECONDS|latency\n", argv[0]);
    return 2;
  }
  const std::string film = argv[1];
  const std::string mode = argv[2];
  platform::SetDesktopServices(std::make_shared<platform::RecordingDesktop>());
  platform::MoviePlayer::DisableAudio(true);
  platform::Runtime runtime(argc, argv);

  const double before_open_ms = MsSinceProcessStart();
  auto opened = platform::OpenMovie(platform::FolderItem(film));
  const double opened_ms = MsSinceProcessStart();
  if (!opened.movie) {
    std::fprintf(stderr, "cannot open %s: %s\n", film.c_str(), opened.error.c_str());
    return 1;
  }
  auto movie = opened.movie;
  auto& engine = *movie->Engine();
  auto window = platform::Window::Create<BenchWindow>();
  const int w = movie->BaseMovieWidth(), h = movie->BaseMovieHeight();
  window->Width(w);
  window->Height(h + 16);
  window->player->Width(w);
  window->player->Height(h);
  window->player->Movie(movie);
  window->Visible(true);

  if (mode == "latency") {
    auto& p = *window->player;
    platform::ProcessEvents(300);
    // Mid-way between keyframes (one a second), as most positions are: a step back or a
    // jump must decode from the keyframe before.
    p.Position(5.5);
    platform::ProcessEvents(500);
    const double fps = 1.0 / engine.FrameDuration();
    auto frame_at = [&](double seconds) { return long(std::lround(seconds * fps)); };
    // expect: "eq" the frame the command goes to, "lt" any frame before the one shown.
    auto measure = [&](const char* name, const char* expect, auto&& command) {
      platform::ProcessEvents(300);  // let the previous command settle
      const uint64_t before = engine.FramesShown();
      const long shown = frame_at(p.Position());
      const double at = MonoMs();
      command();
      const long target = std::string(expect) == "eq" ? frame_at(p.Position()) : shown;
      std::printf("command %s %.1f %s %ld\n", name, at, expect, target);
      std::printf("latency_%s_ms=%.1f\n", name, UntilNewFrame(engine, before));
      std::fflush(stdout);
      platform::ProcessEvents(1500);  // the right frame also reaches the screen
    };
    measure("step_forward", "eq", [&] { p.StepFrames(1); });
    measure("step_back", "eq", [&] { p.StepFrames(-1); });
    measure("jump_10s", "eq", [&] { p.Position(p.Position() + 10); });
    measure("reverse_start", "lt", [&] { p.Rate(-1); });
    p.Stop();
    return 0;
  }

  const double seconds = std::atof(mode.c_str());
  // The first frame is shown once it is rendered into the player (it is painted on the next
  // repaint, a few milliseconds later).
  platform::ProcessEvents(10000, [&] { return engine.FramesShown() > 0; });
  const double first_frame_ms = MsSinceProcessStart();
  // A person presses play once the film is on screen, not in the moment its window appears.
  QWidget* video = window->player->impl().widget;
  platform::ProcessEvents(10000, [&] {
    return video && video->isVisible() && video->window()->windowHandle() &&
           video->window()->windowHandle()->isExposed();
  });
  platform::ProcessEvents(300);
  std::printf("play_mono_ms=%.1f\n", MonoMs());
  window->player->Play();
  const uint64_t shown_before = engine.FramesShown();
  QElapsedTimer t;
  t.start();
  platform::ProcessEvents(int(seconds * 1000), [&] { return !window->player->IsPlaying(); });
  const double played_s = t.elapsed() / 1000.0;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu_s = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
  std::printf("first_frame_ms=%.0f\n", first_frame_ms);
  std::printf("open_started_ms=%.0f\nopened_ms=%.0f\n", before_open_ms, opened_ms);
  std::printf("played_s=%.2f\n", played_s);
  std::printf("frames_shown=%llu\n", static_cast<unsigned long long>(engine.FramesShown() - shown_before));
  std::printf("dropped_frames=%lld\n", static_cast<long long>(engine.DroppedFrames()));
  std::printf("cpu_s=%.2f\n", cpu_s);
  std::printf("peak_rss_mb=%.1f\n", usage.ru_maxrss / 1024.0);
  window->player->Stop();
  return 0;
}

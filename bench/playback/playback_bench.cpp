// Plays a film in a window with the platform's MoviePlayer, the way the program shows it, and
// prints machine-readable figures: time from process start to the first frame rendered, frames
// rendered and dropped, CPU seconds and peak resident memory. With "latency" it instead gives
// commands (a frame step each way, a 10 s jump, reverse start) and prints when each was given
// and which frame must show for it; bench/playback/screen_run.py reads the answer off the
// screen. The in-process time to the next rendered frame is printed too, for a run without a
// screen sampler. With "shuttle" (a bench film, bench/films) it reads the number of every
// picture painted and reports the shuttle's figures: pictures a second, pictures out of order
// and rate accuracy at each rate, reverse start, steps back, the 10 s jump, peak memory during
// 30 s of reverse play and the CPU at 32x. With "rate" it puts the film at 1 s, plays it at one
// rate for SECONDS and prints when that began and ended, for a screen sampler to read what was
// shown in between (bench/playback/fast_rates.py).
//
//   playback_bench FILM SECONDS              (play)
//   playback_bench FILM latency              (key latency)
//   playback_bench FILM shuttle [SECONDS]    (shuttle; SECONDS at each rate, default 10; 0: none)
//   playback_bench FILM rate RATE SECONDS    (one rate, read off the screen)
//
// Times named *_mono_ms are CLOCK_MONOTONIC milliseconds, the clock of bench/screen.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame_strip.h"
#include "platform/core/desktop.h"
#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/movieplayer.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/mpv_engine.h"
#include "platform/ui/runtime.h"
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

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key));
  return 0;
}

// The shuttle's figures, from the numbers of the pictures presented.
int RunShuttle(platform::MoviePlayer& p, platform::MovieEngine& engine, double seconds) {
  struct Seen {
    double ms;
    int number;
  };
  std::vector<Seen> seen;
  QElapsedTimer clock;
  clock.start();
  // Every picture as it is painted into the window, mpv's and the shuttle's.
  p.PicturePainted = [&](const platform::MoviePlayer::PaintedPicture& pic) {
    seen.push_back({double(clock.nsecsElapsed()) / 1e6,
                    bench::ReadFrameNumber(pic.pixels, pic.stride, 0, 0, pic.pixel_width, pic.pixel_height)});
  };
  platform::ProcessEvents(10000, [&] { return engine.ShuttleReady(); });
  if (!engine.ShuttleReady()) std::printf("shuttle_ready=0\n");
  const double fps = 1.0 / engine.FrameDuration();
  const double duration = engine.Duration();
  auto frame_at = [&](double s) { return int(std::lround(s * fps)); };
  auto on_screen = [&] { return seen.empty() ? -1 : seen.back().number; };
  // Puts the film at a position and waits for its frame.
  auto go_to = [&](double s) {
    p.Stop();
    p.Position(s);
    platform::ProcessEvents(5000, [&] { return on_screen() == frame_at(s); });
    platform::ProcessEvents(300);
  };
  // Milliseconds from the command until the picture `number` is presented; -1 when it never is.
  auto until_shown = [&](int number, auto&& command) {
    const size_t from = seen.size();
    const double t0 = double(clock.nsecsElapsed()) / 1e6;
    command();
    platform::ProcessEvents(5000, [&] {
      for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].number == number) return true;
      return false;
    });
    for (size_t i = from; i < seen.size(); ++i)
      if (seen[i].number == number) return seen[i].ms - t0;
    return -1.0;
  };

  // Each rate for `seconds` (or until the film's end), from where there is room to run.
  const double rates[] = {-1, -2, -8, -32, 4, 8, 16, 32};
  for (double rate : rates) {
    if (seconds <= 0) break;  // the rates left out
    go_to(rate < 0 ? duration - 1 : 1);
    const int first = on_screen();
    seen.clear();
    const double cpu0 = CpuSeconds();
    const double pos0 = p.Position();
    QElapsedTimer t;
    t.start();
    p.Rate(rate);
    platform::ProcessEvents(int(seconds * 1000), [&] { return !p.IsPlaying(); });
    const double run_s = t.nsecsElapsed() / 1e9;
    const double pos1 = p.Position();
    const double cpu = CpuSeconds() - cpu0;
    // A film that reached its end presented its last picture as it stopped: it is painted next.
    if (!p.IsPlaying()) platform::ProcessEvents(100);
    p.Stop();
    int shown = 0, wrong = 0, unreadable = 0, prev = first, last = first, moved_from = -1;
    double t_first = -1, t_last = -1;
    for (const auto& s : seen) {
      if (s.number < 0) {
        ++unreadable;
        continue;
      }
      if (s.number == prev) continue;
      ++shown;
      if ((rate < 0) != (s.number < prev)) ++wrong;
      if (t_first < 0) t_first = s.ms, moved_from = s.number;
      prev = last = s.number;
      t_last = s.ms;
    }
    // From the command, and from the first picture that moved (the start left out).
    const double steady =
        t_last > t_first && t_first >= 0 ? (last - moved_from) / fps / ((t_last - t_first) / 1000) / rate : 0;
    std::printf(
        "rate=%g run_s=%.2f shown_per_s=%.1f out_of_order=%d unreadable=%d accuracy_pos=%.3f "
        "accuracy_pictures=%.3f accuracy_steady=%.3f cpu_cores=%.2f\n",
        rate, run_s, shown / run_s, wrong, unreadable, (pos1 - pos0) / run_s / rate,
        (last - first) / fps / run_s / rate, steady, cpu / run_s);
  }

  // Reverse start at -1: from the middle and the end of a keyframe stretch.
  for (double at : {duration / 2, std::floor(duration / 2 / 10) * 10 + 9.9}) {
    go_to(at);
    const int from = on_screen();
    const double start_ms = [&] {
      const size_t i0 = seen.size();
      const double t0 = double(clock.nsecsElapsed()) / 1e6;
      p.Rate(-1);
      platform::ProcessEvents(5000, [&] {
        for (size_t i = i0; i < seen.size(); ++i)
          if (seen[i].number >= 0 && seen[i].number < from) return true;
        return false;
      });
      for (size_t i = i0; i < seen.size(); ++i)
        if (seen[i].number >= 0 && seen[i].number < from) return seen[i].ms - t0;
      return -1.0;
    }();
    p.Stop();
    std::printf("reverse_start_at_%.1fs_ms=%.1f\n", at, start_ms);
  }

  // Steps back: right after playing, repeated, and cold (after a jump).
  {
    go_to(duration / 2 - 2.5);
    p.Play();
    platform::ProcessEvents(2000);
    p.Stop();
    platform::ProcessEvents(300);
    int n = on_screen();
    std::printf("step_back_after_play_ms=%.1f\n", until_shown(n - 1, [&] { p.StepFrames(-1); }));
    double sum = 0, worst = 0;
    int steps = 0;
    for (int i = 2; i <= 31; ++i) {
      platform::ProcessEvents(50);
      const double ms = until_shown(n - i, [&] { p.StepFrames(-1); });
      if (ms < 0) {
        std::printf("step_back_lost_at=%d\n", n - i);
        break;
      }
      sum += ms;
      worst = std::max(worst, ms);
      ++steps;
    }
    std::printf("step_back_repeated_mean_ms=%.1f\nstep_back_repeated_max_ms=%.1f\n", steps ? sum / steps : -1,
                worst);
    const double cold = duration / 2 + 5.5;
    go_to(cold);
    std::printf("step_back_cold_ms=%.1f\n", until_shown(frame_at(cold) - 1, [&] { p.StepFrames(-1); }));
  }

  // The same, given the moment a jump's frame is on screen, before anything could be prepared
  // for them: a step back, and reverse play at the end of a keyframe stretch.
  {
    auto land = [&](double s) {
      p.Stop();
      p.Position(s);
      platform::ProcessEvents(5000, [&] { return on_screen() == frame_at(s); });
    };
    const double cold = duration / 2 + 5.5;
    land(cold);
    std::printf("step_back_at_landing_ms=%.1f\n", until_shown(frame_at(cold) - 1, [&] { p.StepFrames(-1); }));
    const double end = std::floor(duration / 2 / 10) * 10 + 9.9;
    land(end);
    std::printf("reverse_start_at_landing_ms=%.1f\n", until_shown(frame_at(end) - 1, [&] { p.Rate(-1); }));
    p.Stop();
  }

  // A 10 s jump to a frame mid-way between keyframes.
  {
    const double from = duration / 2 - 4.5;
    go_to(from);
    std::printf("jump_10s_exact_ms=%.1f\n", until_shown(frame_at(from + 10), [&] { p.Position(from + 10); }));
  }

  // Peak memory during 30 s of reverse play (the peak is reset first).
  {
    go_to(duration - 0.5);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const double before = StatusKb("VmHWM:");
    p.Rate(-1);
    platform::ProcessEvents(30000, [&] { return !p.IsPlaying(); });
    p.Stop();
    std::printf("rss_before_reverse_mb=%.1f\npeak_rss_reverse_30s_mb=%.1f\nshuttle_peak_cache_mb=%.1f\n",
                before / 1024, StatusKb("VmHWM:") / 1024, engine.ShuttlePeakCacheBytes() / 1048576.0);
  }
  p.PicturePainted = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILM SECONDS|latency|shuttle [SECONDS]|rate RATE SECONDS\n", argv[0]);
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

  if (mode == "shuttle") return RunShuttle(*window->player, engine, argc > 3 ? std::atof(argv[3]) : 10);

  if (mode == "rate" && argc > 4) {
    auto& p = *window->player;
    const double rate = std::atof(argv[3]), seconds = std::atof(argv[4]);
    QWidget* video = p.impl().widget;
    platform::ProcessEvents(10000, [&] {
      return engine.ShuttleReady() && engine.FramesShown() > 0 && video && video->window()->windowHandle() &&
             video->window()->windowHandle()->isExposed();
    });
    p.Position(1.0);
    platform::ProcessEvents(1000);  // the frame is on screen and the frames before it prepared
    std::printf("start_mono_ms=%.1f\n", MonoMs());
    std::fflush(stdout);
    p.Rate(rate);
    {
      // The program's own event loop runs, as it does for a person watching.
      QEventLoop loop;
      QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
      loop.exec();
    }
    std::printf("stop_mono_ms=%.1f\nposition_s=%.3f\n", MonoMs(), p.Position());
    std::fflush(stdout);
    p.Stop();
    platform::ProcessEvents(300);
    return 0;
  }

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
  {
    // The program's own event loop runs, as it does for a person watching; the bench wakes it
    // only to see whether the film has ended (ProcessEvents' few-millisecond ticks would add the
    // bench's own cost to the program's).
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QTimer ended;
    QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
      if (!window->player->IsPlaying()) loop.quit();
    });
    ended.start(100);
    loop.exec();
  }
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

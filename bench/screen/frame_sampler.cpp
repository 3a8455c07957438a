// Watches an X screen and reports which frame of a bench film it shows, the way a person sees
// it: the frame-number strip of bench/films is read off the X server (shared memory) every few
// hundred microseconds, and each change is printed with the time it was seen.
//
//   frame_sampler [--display :N] [--seconds S] [--interval-us U] [--window ID]
//
// Output, one line each, flushed at once (times are CLOCK_MONOTONIC milliseconds, the clock
// other processes can print too):
//   picture X Y W H        where the film's picture was found (again after it moves)
//   frame MS NUMBER        a new frame number is on screen
// The sampler ends after S seconds (default 60), or on SIGTERM/SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frame_strip.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// One shared-memory image the server writes into.
class ShmGrab {
 public:
  ShmGrab(Display* dpy, Window win, int w, int h) : dpy_(dpy), win_(win) {
    const int screen = DefaultScreen(dpy);
    image_ = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                             nullptr, &info_, unsigned(w), unsigned(h));
    if (!image_) return;
    info_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    attached_ = XShmAttach(dpy, &info_);
    XSync(dpy, False);
    shmctl(info_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  }
  ~ShmGrab() {
    if (attached_) XShmDetach(dpy_, &info_);
    if (image_) XDestroyImage(image_);
    if (info_.shmaddr) shmdt(info_.shmaddr);
  }
  bool Grab(int x, int y) { return attached_ && XShmGetImage(dpy_, win_, image_, x, y, AllPlanes); }
  const uint8_t* Pixels() const { return reinterpret_cast<const uint8_t*>(image_->data); }
  size_t Stride() const { return size_t(image_->bytes_per_line); }
  bool Ok() const { return attached_ && image_ && image_->bits_per_pixel == 32; }

 private:
  Display* dpy_;
  Window win_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Finds the film's picture on the whole screen: the white guard cell at the strip's left end,
// whose width is an eighteenth of the picture's and whose height a tenth of it, confirmed by a
// strip that reads.
bool FindPicture(const uint8_t* px, size_t stride, int sw, int sh, Rect* out) {
  auto white = [&](int x, int y) { return bench::LumaAt(px, stride, x, y) > 192; };
  // The strip reads the same on every row of its band, near its top and bottom as in its middle:
  // light areas of a window (a menu bar, a dialog) seldom do.
  auto reads = [&](const Rect& r) {
    const int band = r.h / 10;
    const int middle = bench::ReadFrameNumber(px, stride, r.x, r.y, r.w, r.h);
    if (middle < 0 || band < 6) return false;
    for (int row : {r.y + 2, r.y + band - 3}) {
      if (bench::ReadFrameNumber(px, stride, r.x, row - r.h / 20, r.w, r.h) != middle) return false;
    }
    // The guard is solid white over the band's height, and cell 1 (the highest bit) solid black.
    const int guard_x = r.x + r.w / 36, bit_x = r.x + r.w * 3 / 36;
    for (int row = r.y; row < r.y + band; ++row) {
      if (bench::LumaAt(px, stride, guard_x, row) <= 192 || bench::LumaAt(px, stride, bit_x, row) >= 64)
        return false;
    }
    return true;
  };
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      // A guard cell starts where white follows something else; what lies above it may be
      // light (a menu bar right above the picture), so every row is tried.
      if (!white(x, y) || (x > 0 && white(x - 1, y))) continue;
      int run = 0;
      while (x + run < sw && white(x + run, y)) ++run;
      int down = 0;
      while (y + down < sh && white(x, y + down)) ++down;
      // Cell 1 holds the number's highest bit, 0 for any film shorter than 18 minutes, so the
      // guard's run ends where the cell ends.
      const Rect r{x, y, run * 18, down * 10};
      if (run >= 4 && down >= 6 && x + r.w <= sw && y + r.h <= sh && reads(r)) {
        *out = r;
        return true;
      }
      x += run;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string display;
  double seconds = 60;
  long interval_us = 500;
  Window target = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--display")
      display = argv[i + 1];
    else if (a == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (a == "--interval-us")
      interval_us = std::atol(argv[i + 1]);
    else if (a == "--window")
      target = Window(std::strtoul(argv[i + 1], nullptr, 0));
    else {
      std::fprintf(stderr, "usage: %s [--display :N] [--seconds S] [--interval-us U] [--window ID]\n",
                   argv[0]);
      return 2;
    }
  }
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGINT, [](int) { g_stop = 1; });
  Display* dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!dpy) {
    std::fprintf(stderr, "frame_sampler: cannot open the display\n");
    return 1;
  }
  if (!XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "frame_sampler: the X server has no shared-memory extension\n");
    return 1;
  }
  const Window win = target ? target : DefaultRootWindow(dpy);
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy, win, &attrs);
  const int sw = attrs.width, sh = attrs.height;
  auto whole_grab = std::make_unique<ShmGrab>(dpy, win, sw, sh);
  ShmGrab& whole = *whole_grab;
  if (!whole.Ok()) {
    std::fprintf(stderr, "frame_sampler: 32-bit shared-memory images are needed\n");
    return 1;
  }
  std::printf("ready %.1f\n", NowMs());
  std::fflush(stdout);

  const double end = NowMs() + seconds * 1000.0;
  Rect pic, strip_for;
  std::unique_ptr<ShmGrab> strip;
  bool found = false;
  int last = -2;
  double last_search = 0;
  while (!g_stop && NowMs() < end) {
    if (!found) {
      // Searching the whole screen is slow; a few times a second is enough until a film shows.
      if (NowMs() - last_search < 20) {
        usleep(2000);
        continue;
      }
      last_search = NowMs();
      if (whole.Grab(0, 0) && FindPicture(whole.Pixels(), whole.Stride(), sw, sh, &pic)) {
        found = true;
        std::printf("picture %d %d %d %d\n", pic.x, pic.y, pic.w, pic.h);
        std::fflush(stdout);
      }
      continue;
    }
    // Grab only the strip's rows: a tenth of the picture.
    if (!strip || strip_for.x != pic.x || strip_for.y != pic.y || strip_for.w != pic.w ||
        strip_for.h != pic.h) {
      strip = std::make_unique<ShmGrab>(dpy, win, pic.w, pic.h / 10);
      strip_for = pic;
      if (!strip->Ok()) break;
    }
    const double t = NowMs();
    if (!strip->Grab(pic.x, pic.y)) break;
    const int n = bench::ReadFrameNumber(strip->Pixels(), strip->Stride(), 0, 0, pic.w, pic.h);
    if (n < 0) {
      found = false;  // moved, resized or gone: look for it again
      continue;
    }
    if (n != last) {
      std::printf("frame %.1f %d\n", t, n);
      std::fflush(stdout);
      last = n;
    }
    if (interval_us > 0) usleep(useconds_t(interval_us));
  }
  // The images detach from the server before the connection goes.
  strip.reset();
  whole_grab.reset();
  XCloseDisplay(dpy);
  return 0;
}

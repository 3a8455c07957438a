#include "platform/ui/timer.h"

#include <QTimer>

#include <algorithm>

#include "platform/ui/eventloop.h"

namespace platform {

struct Timer::Impl {
  QTimer timer;
};

Timer::Timer() : impl_(std::make_unique<Impl>()) {
  QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] {
    if (shut_down_ || mode_ == 0) return;
    ++fired_;
    // A copy: the action may set a new Action while it runs.
    auto action = Action;
    Dispatch(action);
  });
  Apply(true);
}

Timer::~Timer() = default;

void Timer::Apply(bool restart) {
  QTimer& t = impl_->timer;
  if (shut_down_ || mode_ == 0) {
    t.stop();
    return;
  }
  t.setSingleShot(mode_ == 1);
  if (restart) {
    t.start(std::max(0, period_));
  } else {
    t.setInterval(std::max(0, period_));
  }
}

void Timer::Mode(int32_t mode) {
  // Setting single shot again restarts its count-down; any other repeat of a value is no change.
  if (mode == mode_ && mode != 1) return;
  mode_ = mode;
  Apply(true);
}

void Timer::Period(int32_t ms) {
  if (ms == period_) return;
  period_ = ms;
  Apply(impl_->timer.isActive());
}

void Timer::Shutdown() {
  shut_down_ = true;
  impl_->timer.stop();
}

}  // namespace platform

/*
 * Runs the components' message loop from Qt's event loop. The socket notifier fires when the loop
 * descriptor becomes readable, and the single-shot timer fires when the next components' timer
 * falls due. Both call Dispatch, which dispatches everything pending. Rearm then restarts the
 * timer at MessageLoopTimeout, or stops it when no timer is pending.
 */
#include "sonolog/toolkits/qt/MessageLoopNotifier.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <optional>

namespace sonolog::qt {

TMessageLoopNotifier::TMessageLoopNotifier(QObject* Parent)
  : QObject(Parent),
    FNotifier(new QSocketNotifier(app::MessageLoopDescriptor(), QSocketNotifier::Read, this)),
    FTimer(new QTimer(this)) {
  FTimer->setSingleShot(true);
  // A coarse timer may fire 5 % late; the components' timers are due on the millisecond.
  FTimer->setTimerType(Qt::PreciseTimer);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Dispatch(); });
  connect(FTimer, &QTimer::timeout, this, [this] { Dispatch(); });
  // Covers timers set before this notifier existed.
  Rearm();
}

void TMessageLoopNotifier::Dispatch() {
  app::Application().DispatchPending();
  Rearm();
}

void TMessageLoopNotifier::Rearm() {
  const std::optional<std::chrono::milliseconds> timeout = app::MessageLoopTimeout();
  if (timeout)
    FTimer->start(static_cast<int>(timeout->count()));
  else
    FTimer->stop();
}

} // namespace sonolog::qt

#pragma once
// The components' message loop inside Qt's event loop: a socket notifier on
// the loop descriptor and a single-shot timer for the next message-loop
// timer (app::MessageLoopDescriptor), so that the components' messages and
// timers are dispatched by QApplication::exec() with no polling. Link
// Sonolog::qt (pkg-config: sonolog-qt).
//
//   QApplication application(argc, argv);
//   sonolog::qt::TMessageLoopNotifier loop;    // lives as long as the loop runs
//   ... the components, created on this thread ...
//   return application.exec();
//
// Create it on the owner thread, the one that runs Qt's loop and creates the
// components. Handlers run inside its dispatch, with the application's
// exception rules (app::TApplication::HandleException).

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace sonolog::qt {

class TMessageLoopNotifier : public QObject {
public:
  explicit TMessageLoopNotifier(QObject* Parent = nullptr);

private:
  // Dispatches what is due, then waits for the next timer again.
  void Dispatch();
  void Rearm();

  QSocketNotifier* FNotifier;
  QTimer* FTimer;
};

} // namespace sonolog::qt

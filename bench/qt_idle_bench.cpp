// What the components cost a Qt program that does nothing: the CPU time of
// ten seconds of Qt's event loop with a window that holds a recorder and a
// level meter (the components' message loop in Qt's through
// TMessageLoopNotifier, a TSonolog, a TMeterWidget), against the same ten
// seconds with an empty window, in one process. Goal: at most 10 ms more.
// Needs an X server: bash scripts/x-server run build/release/bench/qt_idle_bench
// The program exits with 1 when the goal is missed.

#include "sonolog/meter/dbmeter.h"
#include "sonolog/recorder/Sonolog.h"
#include "sonolog/toolkits/qt/MessageLoopNotifier.h"
#include "sonolog/toolkits/qt/MeterWidget.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace sonolog;

namespace {

constexpr int IdleMilliseconds = 10000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds of IdleMilliseconds of Qt's loop with Window shown.
double Idle(QWidget& Window) {
  Window.show();
  // Shown and painted before the measure starts.
  QTimer::singleShot(500, [] { QApplication::quit(); });
  QApplication::exec();
  const double before = CpuSeconds();
  QTimer::singleShot(IdleMilliseconds, [] { QApplication::quit(); });
  QApplication::exec();
  const double spent = CpuSeconds() - before;
  Window.hide();
  return spent;
}

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget empty;
  empty.resize(520, 320);
  const double baseline = Idle(empty);

  QWidget window;
  window.resize(520, 320);
  auto* layout = new QVBoxLayout(&window);
  sonolog::qt::TMessageLoopNotifier loop;
  recorder::TSonolog recorder(nullptr);
  auto* level = new sonolog::qt::TMeterWidget;
  layout->addWidget(level);
  const double components = Idle(window);

  const double extraMs = (components - baseline) * 1000;
  std::printf("CPU over %d s of an idle Qt loop\n", IdleMilliseconds / 1000);
  std::printf("empty window                          %8.1f ms\n", baseline * 1000);
  std::printf("window with a recorder and a meter    %8.1f ms  (%+.1f ms)\n", components * 1000, extraMs);
  const bool met = extraMs <= 10;
  std::printf("goal (at most 10 ms more): %s\n", met ? "met" : "missed");
  return met ? 0 : 1;
}

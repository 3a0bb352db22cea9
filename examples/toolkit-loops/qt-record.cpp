// Records one second in Qt's event loop, as a Qt program would host the
// components: the message loop runs through a notifier of Qt's, and a timer
// of the components ends the recording. The devices: the sound server, or
// the simulated ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>
#include <sonolog/toolkits/qt/MessageLoopNotifier.h>

#include <QCoreApplication>

#include <iostream>

using namespace sonolog;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  sonolog::qt::TMessageLoopNotifier loop;

  recorder::TSonolog recorder(nullptr);
  recorder.SetOnRecordingDone([](rtl::TObject*) { QCoreApplication::quit(); });
  std::int64_t recorded = 0;
  controls::TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetOnTimer([&](rtl::TObject*) {
    recorded = recorder.Position();
    if (recorded >= 1000) recorder.Stop();
  });
  if (!recorder.RecordWave()) return 1;
  QCoreApplication::exec();

  std::cout << "qt-record: " << recorded << " ms recorded, " << recorder.LostInputBytes() << " bytes lost\n";
  return recorded >= 1000 && recorder.LostInputBytes() == 0 ? 0 : 1;
}

// Records one second in GLib's main loop, as a GTK or GStreamer program
// would host the components: the message loop is a source of the default
// context, and a timer of the components ends the recording. The devices:
// the sound server, or the simulated ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>
#include <sonolog/toolkits/glib/MessageLoopSource.h>

#include <iostream>

using namespace sonolog;

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GSource* source = sonolog::glib::AttachMessageLoop(nullptr);

  recorder::TSonolog recorder(nullptr);
  recorder.SetOnRecordingDone([loop](rtl::TObject*) { g_main_loop_quit(loop); });
  std::int64_t recorded = 0;
  controls::TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetOnTimer([&](rtl::TObject*) {
    recorded = recorder.Position();
    if (recorded >= 1000) recorder.Stop();
  });
  if (!recorder.RecordWave()) return 1;
  g_main_loop_run(loop);

  g_source_destroy(source);
  g_source_unref(source);
  g_main_loop_unref(loop);
  std::cout << "glib-record: " << recorded << " ms recorded, " << recorder.LostInputBytes() << " bytes lost\n";
  return recorded >= 1000 && recorder.LostInputBytes() == 0 ? 0 : 1;
}

// Records for a few seconds (3, or the number given on the command line)
// while a level meter shows the programme level of the sound in the terminal,
// drawn with colour half blocks and redrawn in place each time the recorder
// has read the level of a buffer (OnLevel). The devices: the sound server,
// or the simulated ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>

#include <sonolog/platform/gfx/HalfBlocks.h>

#include <cstdlib>
#include <iostream>

using namespace sonolog;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;

  // The meter on a form of its own size, whose picture goes to the terminal,
  // with the zones of a -60 to 0 dBFS scale.
  controls::TForm form(nullptr);
  form.SetBounds(0, 0, 60, 4);
  auto* level = new meter::Tdbmeter(&form);
  level->SetParent(&form);
  level->SetBounds(0, 0, 60, 4);
  meter::ShowDbfsScale(*level);
  meter::TLevelBallistics ballistics;

  recorder::TSonolog recorder(nullptr);
  bool done = false;
  bool drawn = false;
  recorder.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });
  recorder.SetOnLevel([&](rtl::TObject*) {
    const recorder::TLevelReading& reading = recorder.Level();
    ballistics.Feed(reading.LoudestPeakDb(), reading.Seconds);
    level->setposition(ballistics.Position());
    form.Repaint();
    // Up over the last picture and its status line, to draw over them.
    if (drawn) std::cout << "\x1b[" << gfx::HalfBlockLines(form.Picture().Height()) + 1 << "A";
    gfx::WriteHalfBlocks(std::cout, form.Picture());
    std::cout << "peak " << reading.LoudestPeakDb() << " dBFS   " << recorder.Position() / 1000.0 << " s   \n"
              << std::flush;
    drawn = true;
  });
  if (!recorder.RecordWave()) return 1;
  while (recorder.Recording() && recorder.Position() < seconds * 1000) app::Application().HandleMessage();
  recorder.Stop();
  app::Application().ProcessMessages();
  std::cout << (done ? "recorded " : "stopped ") << recorder.Sound().Size() << " bytes\n";
  return done ? 0 : 1;
}

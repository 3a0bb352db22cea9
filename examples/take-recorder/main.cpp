// Records a two-second take from the input device named on the command line
// (or the default one) into FILE, showing the elapsed time and the level as
// it goes; the take is journalled, so that a crash loses at most a second,
// and stored so that a failing file loses nothing either.
#include <sonolog/sonolog.h>

#include <iostream>
#include <string>

using namespace sonolog;

int main(int argc, char** argv) try {
  const std::string file = argc > 1 ? argv[1] : "take.wav";
  recorder::TSonolog recorder(nullptr);
  if (argc > 2) recorder.SetInputDevice(std::string(argv[2]));
  recorder.SetJournalFile(file + ".partial");
  recorder.SetOnLevel([&recorder](rtl::TObject*) {
    std::cout << "\r" << recorder.Position() / 1000.0 << " s   peak " << recorder.Level().LoudestPeakDb() << " dBFS   "
              << std::flush;
  });
  if (!recorder.RecordWave()) return 1;
  while (recorder.Recording() && recorder.Position() < 2000) app::Application().HandleMessage();
  recorder.Stop();
  app::Application().ProcessMessages();
  recorder.StoreTake(file); // or raises recorder::ETakeNotStored, saying where the take is instead
  std::cout << "\nrecorded " << file << " from " << recorder.InputDeviceName() << "\n";
} catch (const std::exception& e) {
  std::cerr << "\ntake-recorder: " << e.what() << "\n";
  return 1;
}

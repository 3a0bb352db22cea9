/*
 * Sets a Tdbmeter to the default dBFS zones; green's 70 Position units are 42 dB, -60 to -18.
 */
#include "sonolog/meter/LevelBallistics.h"

#include "sonolog/meter/dbmeter.h"

namespace sonolog::meter {

void ShowDbfsScale(Tdbmeter& Meter) {
  Meter.setgreenmax(70);
  Meter.setyellowmax(20);
  Meter.setredmax(10);
  Meter.setgreens(14);
  Meter.setyellows(4);
  Meter.setreds(2);
}

} // namespace sonolog::meter

// The Register procedures of the three component units. Each puts its one
// class on the package's palette page; the host calls them after loading.

#include "sonolog/package/SonologPkg.h"

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/recorder/Sonolog.h"

namespace sonolog::recorder {
void Register() { rtl::RegisterComponents(package::PaletteName, {rtl::ComponentClass<TSonolog>("TSonolog")}); }
} // namespace sonolog::recorder

namespace sonolog::dbrecorder {
void Register() { rtl::RegisterComponents(package::PaletteName, {rtl::ComponentClass<TSonologDb>("TSonologDb")}); }
} // namespace sonolog::dbrecorder

namespace sonolog::meter {
void Register() { rtl::RegisterComponents(package::PaletteName, {rtl::ComponentClass<Tdbmeter>("Tdbmeter")}); }
} // namespace sonolog::meter

namespace sonolog::package {
extern "C" {
void Sonolog_Register() { recorder::Register(); }
void SonologDb_Register() { dbrecorder::Register(); }
void dbmeter_Register() { meter::Register(); }
}
} // namespace sonolog::package

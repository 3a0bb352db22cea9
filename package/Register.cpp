// The Register procedures of the three component units. Each puts its one
// class on the package's palette page; the host calls them after loading.

#include "package/SonologPkg.h"

#include "dbrecorder/SonologDb.h"
#include "meter/dbmeter.h"
#include "platform/rtl/ClassRegistry.h"
#include "recorder/Sonolog.h"

namespace recorder {
void Register() { rtl::RegisterComponents(sonologpkg::PaletteName, {rtl::ComponentClass<TSonolog>("TSonolog")}); }
} // namespace recorder

namespace dbrecorder {
void Register() { rtl::RegisterComponents(sonologpkg::PaletteName, {rtl::ComponentClass<TSonologDb>("TSonologDb")}); }
} // namespace dbrecorder

namespace meter {
void Register() { rtl::RegisterComponents(sonologpkg::PaletteName, {rtl::ComponentClass<Tdbmeter>("Tdbmeter")}); }
} // namespace meter

extern "C" {
void Sonolog_Register() { recorder::Register(); }
void SonologDb_Register() { dbrecorder::Register(); }
void dbmeter_Register() { meter::Register(); }
}

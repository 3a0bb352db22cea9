#include "sonolog/toolkits/gtk/MeterArea.h"

namespace sonolog::gtk {
namespace {

// The meter on the form, at the meter's own size, before the area shows it.
meter::Tdbmeter* PlaceMeter(controls::TForm& Form) {
  auto* meter = new meter::Tdbmeter(&Form);
  meter->SetParent(&Form);
  Form.SetBounds(0, 0, meter->Width(), meter->Height());
  return meter;
}

} // namespace

TMeterArea::TMeterArea() : FMeter(PlaceMeter(FForm)), FArea(FForm) {
  FForm.SetOnResize([this](rtl::TObject*) { FMeter->SetBounds(0, 0, FForm.Width(), FForm.Height()); });
}

} // namespace sonolog::gtk

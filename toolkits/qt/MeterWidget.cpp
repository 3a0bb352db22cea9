/*
 * The meter form is a base made before TFormWidget, so the form exists when the widget shows it.
 * The form's resize handler stretches the meter over it.
 */
#include "sonolog/toolkits/qt/MeterWidget.h"

namespace sonolog::qt {

detail::TMeterForm::TMeterForm() : OwnMeter(new meter::Tdbmeter(&MeterForm)) {
  OwnMeter->SetParent(&MeterForm);
  MeterForm.SetBounds(0, 0, OwnMeter->Width(), OwnMeter->Height());
  MeterForm.SetOnResize([this](rtl::TObject*) { OwnMeter->SetBounds(0, 0, MeterForm.Width(), MeterForm.Height()); });
}

TMeterWidget::TMeterWidget(QWidget* Parent) : TFormWidget(MeterForm, Parent) {}

} // namespace sonolog::qt

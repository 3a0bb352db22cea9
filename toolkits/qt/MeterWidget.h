#pragma once
// A level meter (meter::Tdbmeter) as a Qt widget: a form of its own, shown
// in a TFormWidget, with the meter filling it and following its size. Set
// the meter's properties and its Position through Meter(); its mouse and
// drag events (OnMouseDown, OnClick, OnStartDrag, ...) come from the
// widget's mouse.
//
//   sonolog::qt::TMeterWidget level;
//   meter::ShowDbfsScale(level.Meter());
//   recorder.SetOnLevel([&](rtl::TObject*) { level.Meter().setposition(...); });

#include "sonolog/toolkits/qt/FormWidget.h"

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"

namespace sonolog::qt {

namespace detail {
// The form and the meter, made before the widget that shows them.
struct TMeterForm {
  TMeterForm();
  controls::TForm MeterForm{nullptr};
  meter::Tdbmeter* OwnMeter;
};
} // namespace detail

class TMeterWidget : private detail::TMeterForm, public TFormWidget {
public:
  explicit TMeterWidget(QWidget* Parent = nullptr);

  meter::Tdbmeter& Meter() const { return *OwnMeter; }
};

} // namespace sonolog::qt

#pragma once
// A level meter (meter::Tdbmeter) as a GTK 4 widget: a form of its own,
// shown in a TFormArea, with the meter filling it and following its size.
// Set the meter's properties and its Position through Meter(); its mouse
// and drag events come from the widget's pointer.
//
//   sonolog::gtk::TMeterArea level;
//   meter::ShowDbfsScale(level.Meter());
//   gtk_box_append(GTK_BOX(box), level.Widget());

#include "sonolog/toolkits/gtk/FormArea.h"

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"

namespace sonolog::gtk {

class TMeterArea {
public:
  TMeterArea();

  GtkWidget* Widget() const { return FArea.Widget(); }
  controls::TForm& Form() { return FForm; }
  meter::Tdbmeter& Meter() const { return *FMeter; }

private:
  controls::TForm FForm{nullptr};
  meter::Tdbmeter* FMeter;
  TFormArea FArea;
};

} // namespace sonolog::gtk

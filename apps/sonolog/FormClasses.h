#pragma once
// The classes that the program's forms name: the three components, linked
// into the program, and the platform's form, data source and SQLite data set.
// The program registers them itself, as an application that is built with
// its components does; the designer host (sonolog palette) takes the
// components from the package library instead.

#include "sonolog/platform/rtl/Component.h"

#include <string>

namespace sonolog {

// Registers TForm, TDataSource, TSqliteDataSet, TPostgresDataSet, TSonolog,
// TSonologDb and Tdbmeter with the class registry; calling it again changes
// nothing. TPostgresDataSet is the provider module's (DatabaseProviders.h): the
// module is loaded when a form creates the first one.
void RegisterFormClasses();

// Creates the components of the form text Text, which was read from File,
// with the classes above registered. A relative SQLite database name in it
// names a file in File's folder, as the form's author saw it beside the form,
// whatever the current folder.
rtl::TComponent* ReadFormOf(const std::string& File, const std::string& Text);

} // namespace sonolog

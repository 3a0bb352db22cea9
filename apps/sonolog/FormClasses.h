#pragma once
// The classes that the program's forms name: the three components, linked
// into the program, and the platform's form, data source and SQLite data set.
// The program registers them itself, as an application that is built with
// its components does; the designer host (sonolog palette) takes the
// components from the package library instead.

namespace sonolog {

// Registers TForm, TDataSource, TSqliteDataSet, TPostgresDataSet, TSonolog,
// TSonologDb and Tdbmeter with the class registry; calling it again changes
// nothing. TPostgresDataSet is the provider module's (PostgresServer.h): the
// module is loaded when a form creates the first one.
void RegisterFormClasses();

} // namespace sonolog

#pragma once
// Everything an application needs to record, play and show sound with the
// Sonolog components, in one header:
//   - the components: TSonolog (recorder/Sonolog.h), its data-aware twin
//     TSonologDb (dbrecorder/SonologDb.h) and the level meter Tdbmeter
//     (meter/dbmeter.h);
//   - the recovery of takes a crash left: RepairJournal
//     (recorder/SoundJournal.h) and RecoverJournals (dbrecorder/DbJournal.h);
//   - the application object and its message loop (app::Application()),
//     its forms (controls::TForm) and timers (controls::TTimer), the descriptor and timeout that run it
//     in a loop of the application's own (app::MessageLoopDescriptor), and
//     the messages the components show (app::ShowMessage,
//     app::SetMessagePresenter);
//   - the data sets: the field and data-source classes, the SQLite data set
//     and database, and the in-memory data set;
//   - the device choice (mm::UseSimulatedDevices, mm::UseSoundServer,
//     SONOLOG_DEVICE) and the wave functions below it.
// The headers keep the project's layout below this folder, so that each of
// them can also be included on its own ("recorder/Sonolog.h").

#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/controls/Form.h"
#include "platform/controls/Timer.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/memory/MemoryDataSet.h"
#include "platform/db/sqlite/SqliteDataSet.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/mm/Devices.h"
#include "platform/mm/MMSystem.h"
#include "platform/mm/WaveDevices.h"
#include "platform/rtl/Exceptions.h"

#include "dbrecorder/DbJournal.h"
#include "dbrecorder/SonologDb.h"
#include "meter/LevelBallistics.h"
#include "meter/dbmeter.h"
#include "recorder/ClockText.h"
#include "recorder/Sonolog.h"

#pragma once
// Everything an application needs to record, play and show sound with the
// Sonolog components, in one header. Every name is in the namespace sonolog:
//   - the components: recorder::TSonolog (recorder/Sonolog.h), its
//     data-aware twin dbrecorder::TSonologDb (dbrecorder/SonologDb.h) and the
//     level meter meter::Tdbmeter (meter/dbmeter.h);
//   - the recovery of takes a crash left: recorder::RepairJournal
//     (recorder/SoundJournal.h) and dbrecorder::RecoverJournals
//     (dbrecorder/DbJournal.h);
//   - the application object and its message loop (app::Application()), its
//     forms (controls::TForm) and timers (controls::TTimer), the descriptor
//     and timeout that run it in a loop of the application's own
//     (app::MessageLoopDescriptor), and the messages the components show
//     (app::ShowMessage, app::SetMessagePresenter);
//   - the data sets: the field and data-source classes, the door that opens
//     a table by its database's name (db::OpenTable) with the SQLite and
//     in-memory providers behind it, the SQLite data set and database, and
//     the in-memory data set;
//   - the device choice (mm::UseSimulatedDevices, mm::UseSoundServer,
//     SONOLOG_DEVICE) and the wave functions below it.
// The headers keep the project's layout below this folder, so that each of
// them can also be included on its own (<sonolog/recorder/Sonolog.h>).

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/Timer.h"
#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/Field.h"
#include "sonolog/platform/db/Sql.h"
#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/db/memory/MemoryDataSet.h"
#include "sonolog/platform/db/memory/MemoryProvider.h"
#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
#include "sonolog/platform/db/sqlite/SqliteDatabase.h"
#include "sonolog/platform/db/sqlite/SqliteProvider.h"
#include "sonolog/platform/mm/Devices.h"
#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/mm/WaveDevices.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include "sonolog/dbrecorder/DbJournal.h"
#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/LevelBallistics.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/recorder/ClockText.h"
#include "sonolog/recorder/Sonolog.h"

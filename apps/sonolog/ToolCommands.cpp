/*
 * Registers the tool subcommands on the command line's CLI11 parser: palette, form, gui, meter and
 * db through AddToolCommands, and demo separately through AddDemo. Each Add function creates a
 * subcommand, binds its options to storage held by shared pointers, and gives WhenChosen a lambda
 * that calls the matching Run function with standard output and error. The lambdas capture those
 * pointers, so the storage the parser writes outlives the Add function; lambdas capturing Line by
 * reference need Line to outlive them, and read Line.Devices() and Line.Live() only when they run.
 */
#include "ToolCommands.h"

#include "Commands.h"
#include "GuiCommand.h"

#include <iostream>
#include <memory>

namespace sonolog {
namespace {

void AddPalette(TCommandLine& Line) {
  auto* palette = Line.Cli.add_subcommand("palette", "Load the component package and show its palette page, "
                                                     "classes, published properties and defaults");
  // Owned through the lambda below; a local string would leave the option bound to a dead variable
  // once AddPalette returns.
  auto package = std::make_shared<std::string>();
  WhenChosen(Line, palette, [package] { return RunPalette(*package, std::cout, std::cerr); });
  palette->add_option("--package", *package,
                      "The package library (default: the one beside the program, else the installed one)");
}

void AddForm(TCommandLine& Line) {
  auto* form = Line.Cli.add_subcommand("form", "Load a form file, create its components and print their properties");
  auto file = std::make_shared<std::string>();
  WhenChosen(Line, form, [file] { return RunForm(*file, std::cout, std::cerr); });
  form->add_option("FILE", *file, "The form file")->required();
}

void AddGui(TCommandLine& Line) {
  auto* gui = Line.Cli.add_subcommand(
      "gui", "Show a recorder window with a live level meter and buttons Record, Stop, Play, Pause, Save "
             "(to --save) and Open (--open), whose keys are R, S, P, space, Ctrl+S and Ctrl+O (Ctrl+Q or "
             "closing the window quits), or the form stored in FORM");
  auto settings = std::make_shared<TGuiSettings>();
  WhenChosen(Line, gui, [&Line, settings] { return RunGui(Line.Devices(), *settings, std::cout, std::cerr); });
  gui->add_option("FORM", settings->FormFile, "A form file to show as it is stored, instead of the recorder");
  gui->add_option("--save", settings->SaveFile, "The WAV file that Ctrl+S saves the sound to")->capture_default_str();
  gui->add_option("--open", settings->OpenFile, "The WAV file that Ctrl+O opens (there is no file dialog)");
}

// The meter's own arguments are split off before the parser sees them.
void AddMeter(TCommandLine& Line, const std::vector<std::string>& Arguments) {
  auto* meter = Line.Cli.add_subcommand("meter", "Paint a level meter into a PNG or PPM file or the terminal "
                                                 "(sonolog meter --help lists its properties)");
  // Arguments is copied into the lambda, so the caller's vector need not outlive this call; no
  // options are added to meter here.
  WhenChosen(Line, meter, [Arguments] { return RunMeter(Arguments, std::cout, std::cerr); });
}

// sonolog db ACTION DB ...: sounds in a table of a SQLite database or a PostgreSQL server.
void AddDb(TCommandLine& Line) {
  auto* db = Line.Cli.add_subcommand("db", "Record, play, load and save sounds in a SQLite or PostgreSQL table");
  // Exactly one action must follow db.
  db->require_subcommand(1);
  // One request serves every action: only the chosen action's options are parsed, so it holds its
  // defaults plus that action's options.
  auto request = std::make_shared<TDbRequest>();
  // Kept apart from the request so that an unset --busy-timeout leaves request->BusyTimeout as it
  // was, instead of overwriting it with 0.
  auto busyTimeout = std::make_shared<int>(0);
  for (const TDbActionInfo& info : DbActions) {
    // Copied each iteration so that each lambda captures its own action by value.
    const TDbAction action = info.Action;
    auto* sub = db->add_subcommand(info.Name, info.Help);
    sub->add_option("DB", request->Database, "The SQLite database file, or a postgresql:// URI")->required();
    if (info.TakesFile) sub->add_option("FILE", request->File, "The WAV file")->required();
    // A journal names its own table and field.
    if (action != TDbAction::Recover) sub->add_option("--table", request->Table, "The table")->capture_default_str();
    if (action != TDbAction::Init && action != TDbAction::Recover)
      sub->add_option("--field", request->Field, "The blob field")->capture_default_str();
    if (info.TakesId) sub->add_option("--id", request->Id, "The record's rowid, or 'new' for a new record")->required();
    if (action == TDbAction::Record) {
      sub->add_option("--seconds", request->Seconds, "How long to record")->capture_default_str();
      sub->add_option("--level", request->Level, "The highest quality level to try, 0 to 5")->capture_default_str();
    }
    if (action == TDbAction::Record || action == TDbAction::Play)
      sub->add_flag("--realtime", request->Realtime, "Run the simulated devices in real time");
    if (action == TDbAction::List)
      sub->add_flag("--follow", request->Follow,
                    "Go on listing whenever another station changes the table, until SIGINT or SIGTERM "
                    "(a PostgreSQL table)");
    // Stays null for Init, which gets no --busy-timeout; the lambda checks that before asking how
    // often the option was given.
    CLI::Option* timeout = nullptr;
    if (action != TDbAction::Init)
      timeout = sub->add_option("--busy-timeout", *busyTimeout,
                                "How long a write waits for the database while another program holds it "
                                "locked, in milliseconds (default 10000)");
    WhenChosen(Line, sub, [&Line, request, busyTimeout, timeout, action] {
      // Set when the lambda runs, because every action shares the same request.
      request->Action = action;
      // count() is above 0 only when the option appeared, e.g. --busy-timeout 500 copies 500;
      // otherwise the request keeps its own value.
      if (timeout != nullptr && timeout->count() > 0) request->BusyTimeout = *busyTimeout;
      return RunDb(Line.Devices(), *request, std::cout, std::cerr, Line.Live());
    });
  }
}

} // namespace

void AddDemo(TCommandLine& Line) {
  auto* demo = Line.Cli.add_subcommand("demo", "Show what the components do, on the chosen devices");
  auto database = std::make_shared<std::string>();
  WhenChosen(Line, demo, [&Line, database] {
    return RunDemo(Line.Devices(), TDemoSettings{Line.Live(), true, ".", *database}, std::cout, std::cerr);
  });
  demo->add_option("--database", *database,
                   "The SQLite file or postgresql:// URI whose table sounds the demo records into (default: "
                   "./sonolog-demo.db, emptied first); a record named demo is added, the others are kept");
}

// AddDemo is not called here; the caller adds it on its own.
void AddToolCommands(TCommandLine& Line, const std::vector<std::string>& MeterArguments) {
  AddPalette(Line);
  AddForm(Line);
  AddGui(Line);
  AddMeter(Line, MeterArguments);
  AddDb(Line);
}

} // namespace sonolog

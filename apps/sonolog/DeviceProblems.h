#pragma once
// The program's one error report. The messages a component shows and the
// exceptions that leave its message handlers are collected while it runs, so
// that the command reports them instead of the message loop showing and
// forgetting them; every error is then written as "sonolog: FILE: message".
//
// Threads: the thread that runs the message loop.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace sonolog {

// How long a running device may deliver or take nothing before a command
// gives up on it, and how long a closing device may take.
inline constexpr std::chrono::seconds DeviceSilenceLimit{3};

// Collects from its construction to its destruction, then puts back the
// presenter and the exception handler it found.
class TDeviceProblems {
public:
  TDeviceProblems();
  ~TDeviceProblems();
  TDeviceProblems(const TDeviceProblems&) = delete;
  TDeviceProblems& operator=(const TDeviceProblems&) = delete;

  bool Any() const { return !Texts().empty(); }
  // Every text, the shown ones first, each once, but the ignored ones.
  std::vector<std::string> Texts() const;
  // Leaves Text out from here on: a message that the command handles itself
  // (a component's journal failure, after which the recording goes on).
  void Ignore(const std::string& Text);
  // The first of Texts(); "" when there is none.
  std::string First() const;

private:
  app::TMessageCapture FCapture;
  std::vector<std::string> FTexts;
  std::vector<std::string> FIgnored;
  app::TApplication::TExceptionEvent FPrevious;
};

// Writes "sonolog: File: Message" to Err, File being the file or database
// the command works on. Returns Status: 1 for a failed command, 2 for wrong
// usage.
int ReportError(std::ostream& Err, const std::string& File, const std::string& Message, int Status = 1);

// A failure that has more than one thing to say, each said on a line of its
// own (a run's messages); what() is the last of them.
class EReportedLines : public rtl::Exception {
public:
  explicit EReportedLines(std::vector<std::string> Lines);
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  std::vector<std::string> FLines;
};

// Reports what a command raised as errors of File: each line of an
// EReportedLines, else its what(). Returns 1.
int ReportError(std::ostream& Err, const std::string& File, const std::exception& Error);

// Message, followed by More, which tells what became of the sound: as a
// sentence of its own when Message already ends as one ("... is kept. The
// 0:02.4 recorded before it are saved in k.wav."), else after "; ".
// More starts in lower case and has no full stop.
std::string WithConsequence(const std::string& Message, const std::string& More);

} // namespace sonolog

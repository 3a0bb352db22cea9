/*
 * Gathers the errors of a command and writes them as "sonolog: FILE: message" lines.
 * TDeviceProblems puts in its own application exception handler when built and restores the
 * replaced one when destroyed. Texts() merges what its message capture holds with those
 * exceptions. ReportError writes one line per message, and several for an EReportedLines.
 * WithConsequence joins a message with what became of the sound.
 */
#include "DeviceProblems.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace sonolog {

// The handler captures this, so the destructor must put FPrevious back before the object goes.
TDeviceProblems::TDeviceProblems()
  : FPrevious(app::Application().SetOnException([this](const std::exception& E) { FTexts.push_back(E.what()); })) {}

TDeviceProblems::~TDeviceProblems() { app::Application().SetOnException(std::move(FPrevious)); }

std::vector<std::string> TDeviceProblems::Texts() const {
  std::vector<std::string> texts;
  // Captured messages come before exception texts, and each text appears once, at its first place.
  // A text listed in FIgnored is dropped wherever it occurs.
  for (const auto* list : {&FCapture.Texts(), &FTexts})
    for (const std::string& text : *list)
      if (std::find(texts.begin(), texts.end(), text) == texts.end() &&
          std::find(FIgnored.begin(), FIgnored.end(), text) == FIgnored.end())
        texts.push_back(text);
  return texts;
}

void TDeviceProblems::Ignore(const std::string& Text) { FIgnored.push_back(Text); }

std::string TDeviceProblems::First() const {
  const std::vector<std::string> texts = Texts();
  return texts.empty() ? "" : texts.front();
}

int ReportError(std::ostream& Err, const std::string& File, const std::string& Message, int Status) {
  Err << "sonolog: " << File << ": " << Message << "\n";
  return Status;
}

// An empty Lines gives an empty what() and makes ReportError print nothing, though it still
// returns 1.
EReportedLines::EReportedLines(std::vector<std::string> Lines)
  : rtl::Exception(Lines.empty() ? std::string() : Lines.back()), FLines(std::move(Lines)) {}

int ReportError(std::ostream& Err, const std::string& File, const std::exception& Error) {
  if (const auto* lines = dynamic_cast<const EReportedLines*>(&Error)) {
    for (const std::string& line : lines->Lines()) ReportError(Err, File, line);
    return 1;
  }
  return ReportError(Err, File, Error.what());
}

std::string WithConsequence(const std::string& Message, const std::string& More) {
  if (More.empty()) return Message;
  // "Device lost." with "the sound is saved" gives "Device lost. The sound is saved.", while
  // "device lost" gives "device lost; the sound is saved".
  const bool sentence = !Message.empty() && (Message.back() == '.' || Message.back() == '!' || Message.back() == '?');
  if (!sentence) return Message + "; " + More;
  std::string next = More;
  next[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(next[0])));
  return Message + " " + next + ".";
}

} // namespace sonolog

/*
 * Reads a file's size and at most its first ValidationHeadSize bytes, then judges from them
 * whether it is RIFF and, for RIFF WAVE, within the components' size limit.
 */
#include "SoundFileHead.h"

#include "sonolog/recorder/SoundEngine.h"
#include "sonolog/recorder/SoundImage.h"

#include <algorithm>
#include <cstring>

namespace sonolog {

TFileHead ReadFileHead(const std::string& File) {
  rtl::TFileStream stream(File, rtl::fmOpenRead);
  stream.SetPosition(0);
  TFileHead file;
  file.Size = stream.Size();
  // A file shorter than the head size is read whole, so the RIFF and WAVE checks test Head.Size()
  // before comparing.
  const std::int64_t count = std::min(file.Size, recorder::ValidationHeadSize);
  file.Head.SetSize(count);
  stream.ReadBuffer(file.Head.Memory(), count);
  return file;
}

std::optional<std::string> SoundFileProblem(const TFileHead& File) {
  const auto* bytes = static_cast<const char*>(File.Head.Memory());
  const bool riff = File.Head.Size() >= 4 && std::memcmp(bytes, "RIFF", 4) == 0;
  if (!riff) return "Not a Valid Wave File";
  // Refused from the header, instead of described with a size the
  // components would never load.
  const bool wave = File.Head.Size() >= 12 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
  // A RIFF file that is not WAVE passes here whatever its size.
  if (wave && File.Size > recorder::LargestValidImage)
    return "the file is larger than the components accept: " + std::to_string(File.Size) + " bytes, at most " +
           std::to_string(recorder::LargestValidImage);
  return std::nullopt;
}

} // namespace sonolog

// sonolog: the command-line face of the sound component package.

#include "Commands.h"
#include "SoundDevices.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  CLI::App cli{"sonolog: record, play and describe sounds with the Sonolog components"};
  cli.require_subcommand(1);
  // Options of the program, such as --device, may also follow the sub-command.
  cli.fallthrough();

  std::string device = sonolog::DefaultDevice;
  cli.add_option("--device", device, "Sound devices: 'default' is the machine's sound system, "
                                     "'virtual' the simulated devices")
      ->check(CLI::IsMember({sonolog::DefaultDevice, sonolog::VirtualDevice}))
      ->capture_default_str();

  auto* demo = cli.add_subcommand("demo", "Show what the components do, on the chosen devices");

  std::string infoFile;
  auto* info = cli.add_subcommand("info", "Describe a WAV file and tell whether the output device can play it");
  info->add_option("FILE", infoFile, "The WAV file")->required();

  cli.add_subcommand("meter", "Paint a level meter into a PNG or PPM file or the terminal "
                             "(sonolog meter --help lists its properties)");

  // The meter reads its own arguments, the meter's published properties, in
  // the order given and with values that may be negative numbers, which the
  // option parser would take for options. It gets everything after "meter"
  // but the program's own --device; the parser sees the rest.
  int meterAt = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "meter") {
      meterAt = i;
      break;
    }
    if (argument == "--device") {
      ++i;
      continue;
    }
    if (!argument.starts_with("--device=")) break;
  }
  std::vector<char*> programArgv(argv, argv + (meterAt != 0 ? meterAt + 1 : argc));
  std::vector<std::string> meterArguments;
  for (int i = meterAt + 1; meterAt != 0 && i < argc; ++i) {
    if (std::string_view(argv[i]) == "--device" && i + 1 < argc) {
      programArgv.push_back(argv[i]);
      programArgv.push_back(argv[++i]);
      continue;
    }
    meterArguments.push_back(argv[i]);
  }

  try {
    cli.parse(static_cast<int>(programArgv.size()), programArgv.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 answers --help with 0 and usage errors with its own codes; usage errors are 2 here.
    return cli.exit(error) == 0 ? 0 : 2;
  }

  // The meter needs no sound devices.
  if (meterAt != 0) return sonolog::RunMeter(meterArguments, std::cout, std::cerr);
  sonolog::TSoundDevices devices(device);
  if (*demo) return sonolog::RunDemo(devices, std::cout);
  if (*info) return sonolog::RunInfo(devices, infoFile, std::cout, std::cerr);
  return 2;
}

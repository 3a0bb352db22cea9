// sonolog: the command-line face of the sound component package.

#include "Commands.h"
#include "SoundDevices.h"

#include <CLI/CLI.hpp>

#include <iostream>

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

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 answers --help with 0 and usage errors with its own codes; usage errors are 2 here.
    return cli.exit(error) == 0 ? 0 : 2;
  }

  sonolog::TSoundDevices devices(device);
  if (*demo) return sonolog::RunDemo(devices, std::cout);
  if (*info) return sonolog::RunInfo(devices, infoFile, std::cout, std::cerr);
  return 2;
}

// sonolog: the command-line face of the sound component package.

#include "Commands.h"
#include "SoundDevices.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App cli{"sonolog: record, play and describe sounds with the Sonolog components"};
  cli.require_subcommand(1);

  std::string device = sonolog::DefaultDevice;
  cli.add_option("--device", device, "Sound devices: 'default' is the machine's sound system, "
                                     "'virtual' the simulated devices")
      ->check(CLI::IsMember({sonolog::DefaultDevice, sonolog::VirtualDevice}))
      ->capture_default_str();

  auto* demo = cli.add_subcommand("demo", "Show what the components do, on the chosen devices");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 exits 0 for --help and 106 and up for usage errors; usage errors are 2 here.
    const int status = cli.exit(error);
    return status == 0 ? 0 : 2;
  }

  sonolog::TSoundDevices devices(device);
  if (*demo) return sonolog::RunDemo(devices, std::cout);
  return 2;
}

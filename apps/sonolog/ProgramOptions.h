#pragma once
// The options of the program as a whole: the sound devices and the input and
// output device. They stand before or after the subcommand, so every
// subcommand's help lists them too (ProgramOptionsHelp).

#include <string>

namespace sonolog {

inline constexpr const char* DeviceOptionHelp =
    "Sound devices: 'default' is the machine's sound system, 'virtual' the simulated devices";
inline constexpr const char* InputOptionHelp =
    "The input device that record, db record, gui and demo record from: its name, number or the server's name "
    "of it, as 'sonolog devices' lists them (default: the default one)";
inline constexpr const char* OutputOptionHelp =
    "The output device that play, db play, gui and demo play to (default: the default one)";

// The block that ends a subcommand's help: the three options, one line each.
std::string ProgramOptionsHelp();

} // namespace sonolog

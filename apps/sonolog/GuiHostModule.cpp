/*
 * Provides the module's one export: a C-linkage factory that makes an SDL window host, checked at
 * compile time against the pointer type the loader calls through.
 */
#include "GuiHostModule.h"

#include "sonolog/platform/controls/hosts/sdl/SdlWindowHost.h"

#include <type_traits>

namespace sonolog {

extern "C" controls::TWindowHost* SonologCreateSdlWindowHost() { return new controls::hosts::TSdlWindowHost(); }

static_assert(std::is_same_v<decltype(&SonologCreateSdlWindowHost), sonolog::TGuiHostFactory>,
              "the loader calls the factory through TGuiHostFactory");

} // namespace sonolog

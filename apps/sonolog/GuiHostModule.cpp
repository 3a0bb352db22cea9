#include "GuiHostModule.h"

#include "platform/controls/hosts/sdl/SdlWindowHost.h"

#include <type_traits>

extern "C" controls::TWindowHost* SonologCreateSdlWindowHost() { return new controls::hosts::TSdlWindowHost(); }

static_assert(std::is_same_v<decltype(&SonologCreateSdlWindowHost), sonolog::TGuiHostFactory>,
              "the loader calls the factory through TGuiHostFactory");

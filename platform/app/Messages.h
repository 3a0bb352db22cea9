#pragma once
// Window messages and the record a window method receives.

#include "platform/app/WinTypes.h"

#include <functional>

namespace app {

// The message record handed to a window method. The method answers through Result.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage&)>;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
// WParam: the timer's identifier (SetTimer).
inline constexpr UINT WM_TIMER = 0x0113;
// First message number that an application may use for its own requests.
inline constexpr UINT WM_USER = 0x0400;

} // namespace app

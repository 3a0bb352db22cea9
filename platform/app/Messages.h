#pragma once
// Window messages and the record a window method receives.

#include "sonolog/platform/app/WinTypes.h"

#include <functional>

namespace sonolog::app {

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

} // namespace sonolog::app

namespace sonolog::app {

// The window messages through which a window host hands a form its window's
// events, with the platform's numbers. Mouse messages carry the keys and
// buttons held in WParam (MK_...) and the pointer in LParam: X in the low
// 16 bits, Y in the high 16 bits, each signed, in the window's client pixels
// (negative or beyond the size while a held button keeps the mouse captured).
inline constexpr UINT WM_SIZE = 0x0005; // LParam: the new client width and height
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100; // WParam: virtual key; LParam: MK_SHIFT, MK_CONTROL, MK_ALT
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
// Not the platform's: it reads Alt from the keyboard's state when it needs
// it. Here the state travels with the message, so that a message posted long
// ago still says what was held when it happened.
inline constexpr WPARAM MK_ALT = 0x1000;

// The virtual keys a host reports besides letters ('A'..'Z') and digits
// ('0'..'9'), which are their upper-case characters.
inline constexpr WORD VK_BACK = 0x08;
inline constexpr WORD VK_TAB = 0x09;
inline constexpr WORD VK_RETURN = 0x0D;
inline constexpr WORD VK_SHIFT = 0x10;
inline constexpr WORD VK_CONTROL = 0x11;
inline constexpr WORD VK_MENU = 0x12;
inline constexpr WORD VK_ESCAPE = 0x1B;
inline constexpr WORD VK_SPACE = 0x20;
inline constexpr WORD VK_PRIOR = 0x21;
inline constexpr WORD VK_NEXT = 0x22;
inline constexpr WORD VK_END = 0x23;
inline constexpr WORD VK_HOME = 0x24;
inline constexpr WORD VK_LEFT = 0x25;
inline constexpr WORD VK_UP = 0x26;
inline constexpr WORD VK_RIGHT = 0x27;
inline constexpr WORD VK_DOWN = 0x28;
inline constexpr WORD VK_INSERT = 0x2D;
inline constexpr WORD VK_DELETE = 0x2E;
inline constexpr WORD VK_F1 = 0x70; // VK_F2 .. VK_F12 follow

inline constexpr LPARAM MakeLParam(int X, int Y) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(X)) |
                             static_cast<std::uint32_t>(static_cast<std::uint16_t>(Y)) << 16);
}
inline constexpr int GetXLParam(LPARAM LParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(LParam & 0xFFFF));
}
inline constexpr int GetYLParam(LPARAM LParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((LParam >> 16) & 0xFFFF));
}

} // namespace sonolog::app

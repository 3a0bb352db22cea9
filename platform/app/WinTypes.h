#pragma once
// The handful of plain types that the message layer and the wave interface share.
// Handles are distinct enumeration types so that a window can never be passed
// where a device is expected; the value 0 is the null handle.

#include <cstdint>

namespace sonolog::app {

using BOOL = bool;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

enum class HWND : std::uintptr_t {};

} // namespace sonolog::app

#pragma once
// The small types of the control layer: cursors, drag and mouse states, the
// event types of the drag and mouse events, and the bevel look of panels.

#include <cstdint>
#include <functional>

#include "platform/rtl/Object.h"

namespace controls {

// A cursor is a number; the negative ones are the platform's own shapes.
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crDrag = -12;

enum class TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum class TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// A set of keys and buttons held down, one bit each.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1 << 0;
constexpr TShiftState ssAlt = 1 << 1;
constexpr TShiftState ssCtrl = 1 << 2;
constexpr TShiftState ssLeft = 1 << 3;
constexpr TShiftState ssRight = 1 << 4;
constexpr TShiftState ssMiddle = 1 << 5;
constexpr TShiftState ssDouble = 1 << 6;

// The look of a bevel: 0 none, 1 lowered, 2 raised.
using TPanelBevel = std::uint8_t;

using TDragDropEvent = std::function<void(rtl::TObject* Sender, rtl::TObject* Source, int X, int Y)>;
// Accept arrives true; the handler clears it to refuse the drop.
using TDragOverEvent =
    std::function<void(rtl::TObject* Sender, rtl::TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TEndDragEvent = std::function<void(rtl::TObject* Sender, rtl::TObject* Target, int X, int Y)>;
using TMouseEvent =
    std::function<void(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(rtl::TObject* Sender, TShiftState Shift, int X, int Y)>;

} // namespace controls

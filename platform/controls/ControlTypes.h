#pragma once
// The small types of the control layer: cursors, drag and mouse states, the
// event types of the drag and mouse events, the bevel look of panels, text
// alignment and the virtual-key codes the controls act on.

#include <cstdint>
#include <functional>

#include "sonolog/platform/app/Messages.h"
#include "sonolog/platform/rtl/Object.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::controls {

// A cursor is a number; the negative ones are the platform's own shapes.
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
// The platform gave its old four-way arrow the number of crSizeAll; -5 has
// had no name since.
constexpr TCursor crSize = -22;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// The platform's cursor names with their values. -22 is written crSizeAll,
// as the platform writes it; crSize is read as well.
const rtl::TIdentMap& CursorIdents();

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

// The look of a bevel: the platform's enumeration bvNone, bvLowered,
// bvRaised, bvSpace. It is kept as a byte, as the meter stores whatever byte
// it is given.
using TPanelBevel = std::uint8_t;
constexpr TPanelBevel bvNone = 0;
constexpr TPanelBevel bvLowered = 1;
constexpr TPanelBevel bvRaised = 2;
constexpr TPanelBevel bvSpace = 3;

// Where a line of text lies across its control: the platform's TAlignment.
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// The platform's virtual-key codes (app/Messages.h) of the keys the controls
// handle themselves, named here too so that controls code needs no app::.
using sonolog::app::VK_ESCAPE;
using sonolog::app::VK_RETURN;
using sonolog::app::VK_SPACE;
using sonolog::app::VK_TAB;

using TDragDropEvent = std::function<void(rtl::TObject* Sender, rtl::TObject* Source, int X, int Y)>;
// Accept arrives true; the handler clears it to refuse the drop.
using TDragOverEvent =
    std::function<void(rtl::TObject* Sender, rtl::TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TEndDragEvent = std::function<void(rtl::TObject* Sender, rtl::TObject* Target, int X, int Y)>;
using TMouseEvent = std::function<void(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(rtl::TObject* Sender, TShiftState Shift, int X, int Y)>;
// DragObject arrives nullptr; a handler may set it to the object that the
// drag carries, which targets then receive as Source. Left nullptr, the
// dragged control is the source.
using TStartDragEvent = std::function<void(rtl::TObject* Sender, rtl::TObject*& DragObject)>;
// Key is a virtual key code; a handler sets it to 0 to consume the key.
using TKeyEvent = std::function<void(rtl::TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// What closing a form does. caFree and caMinimize hide the form here, as
// caHide does: a form is never destroyed or minimised by its own Close.
enum class TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(rtl::TObject* Sender, TCloseAction& Action)>;

} // namespace sonolog::controls

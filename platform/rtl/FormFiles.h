#pragma once
// Form files: the text in which a designer stores a component and the
// components it owns, with their published properties.
//
//   object Form1: TForm
//     Width = 320
//     object Sonolog1: TSonolog
//       RecordingLevel = 5
//     end
//   end
//
// Writing stores every published property of each component, in its declared
// order, except those that have no text (an event: a handler is code, wired
// by the application after loading; an empty component reference), those
// that reading could not set (a property without a setter) and those that
// hold their declared default (TPropInfo::Default), as the platform's writer
// does; a property without a declared default is always written.
// Values: integers by the name their type gives them (TPropInfo::Idents:
// clBtnFace, crHandPoint) or else in decimal, enumerations and booleans by
// name, sets as their elements' names in brackets ([fsBold, fsItalic], [] for
// none), strings quoted ('it''s', control characters as #13), references by
// component name.
//
// Reading takes what the platform writes and what older files of ours hold:
// integers in decimal or as $hex, or by name; enumerations by name or by
// ordinal; names of values, enumerations and booleans ignoring ASCII case.
// Owned components nest inside the object that holds them on screen
// (GetParentComponent), or else directly inside the root.
//
// Reading creates each component through the class registry, owned by the
// root, sets its properties through their descriptions, and resolves the
// references once the whole text is read. A malformed text, an unknown class,
// property, value or reference raises EReadError naming the line and the
// offending word; the components created so far are freed, so nothing
// half-made is left behind.
//
// A form file may come from anyone, so reading bounds what a text can cost:
// objects nest at most MaxFormNesting levels deep (the root is level 1) and
// a form holds at most MaxFormObjects objects; past either the reader raises
// EReadError naming the line. Everything else it keeps (names, strings,
// numbers, properties, references) grows at most in proportion to the text,
// and takes time in proportion to it.

#include "sonolog/platform/rtl/Component.h"

#include "sonolog/platform/rtl/TypInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace sonolog::rtl {

constexpr int MaxFormNesting = 256;
constexpr int MaxFormObjects = 2000;

std::string WriteComponentText(const TComponent& Root);

// The text that a form file holds for one property of Component, or nothing
// for an event or an empty reference; tools print values with it.
std::optional<std::string> PropertyValueText(const TPropInfo& Property, const TComponent& Component);

// Finds the handler that a form names for an event; an empty result means
// the method does not exist.
using TMethodResolver = std::function<TNotifyEvent(const std::string& MethodName)>;

// Creates the root component of Text, owned by Owner (which may be nullptr),
// with everything the text holds. The caller owns the result when Owner is null.
TComponent* ReadComponentText(const std::string& Text, TComponent* Owner, const TMethodResolver& Methods = {});

} // namespace sonolog::rtl

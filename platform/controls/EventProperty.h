#pragma once
// Published events whose type is not TNotifyEvent.
//
// rtl's property descriptions carry every method value as a TNotifyEvent. An
// event of another type (a mouse or drag event) travels inside one, boxed: the
// description's GetMethod returns a TNotifyEvent holding a TEventBox<F> with
// the handler, and its SetMethod takes such a box, or an empty TNotifyEvent to
// remove the handler. So a form streamer or a designer can read, copy and
// clear these events like any other. A TNotifyEvent that holds anything else
// raises EConvertError, as a handler of the wrong type. Calling a box as a
// TNotifyEvent raises EInvalidOperation: it has no arguments to pass on.

#include <string>
#include <utility>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::controls {

template <class F>
struct TEventBox {
  F Handler;
  void operator()(rtl::TObject*) const {
    throw rtl::EInvalidOperation("A boxed event handler cannot be called as a TNotifyEvent");
  }
};

// The TNotifyEvent that carries Handler; empty when Handler is.
template <class F>
rtl::TNotifyEvent BoxEvent(F Handler) {
  if (!Handler) {
    return {};
  }
  return TEventBox<F>{std::move(Handler)};
}

template <class C, class F>
rtl::TPropInfo TypedEventProperty(std::string Name, std::string TypeName, const F& (C::*Get)() const,
                                  void (C::*Set)(F)) {
  rtl::TPropInfo info = rtl::detail::Describe(Name, TypeName, rtl::TTypeKind::tkMethod);
  info.GetMethod = [Name, Get](const rtl::TObject& Object) -> rtl::TNotifyEvent {
    return BoxEvent((rtl::detail::As<C>(Object, Name).*Get)());
  };
  info.SetMethod = [Name, typeName = std::move(TypeName), Set](rtl::TObject& Object, rtl::TNotifyEvent Value) {
    C& target = rtl::detail::As<C>(Object, Name);
    if (!Value) {
      (target.*Set)(F());
      return;
    }
    const auto* box = Value.template target<TEventBox<F>>();
    if (box == nullptr) {
      throw rtl::EConvertError("Cannot assign a TNotifyEvent to property " + Name + " of type " + typeName);
    }
    (target.*Set)(box->Handler);
  };
  return info;
}

} // namespace sonolog::controls

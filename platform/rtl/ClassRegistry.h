#pragma once
// The registry of component classes that form files name, and the
// registration of components for a designer's palette.
//
// A class is known by its name, a factory and its published properties. The
// form reader creates components through it; the designer host learns of
// palette pages through RegisterComponentsProc, which it installs before it
// calls the packages' Register procedures. Registration is explicit: nothing
// registers itself from a static constructor. Owner thread only.

#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/TypInfo.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sonolog::rtl {

struct TComponentClass {
  std::string Name;
  // Creates a component of the class, owned by Owner.
  std::function<TComponent*(TComponent* Owner)> Create;
  // The published properties, in their order.
  const TPropList* Properties = nullptr;
};

// Describes a component class C with a constructor C(TComponent*) and a
// static PublishedProperties().
template <class C>
TComponentClass ComponentClass(std::string Name) {
  return {std::move(Name), [](TComponent* Owner) -> TComponent* { return new C(Owner); }, &C::PublishedProperties()};
}

// Makes a class known by its name; registering a name again replaces it.
void RegisterClass(TComponentClass Class);
void UnRegisterClass(std::string_view Name);
// The class of that name (case as written), or nullptr.
const TComponentClass* FindClass(std::string_view Name);
// The published properties of a registered component's class, or an empty list.
const TPropList& PropertiesOf(const TComponent& Component);

// Installed by a designer host; called once per RegisterComponents.
using TRegisterComponentsProc = std::function<void(const std::string& Page, const std::vector<std::string>& Classes)>;
TRegisterComponentsProc SetRegisterComponentsProc(TRegisterComponentsProc Proc);

// Registers the classes and puts them on the palette page of the installed
// designer host. Without a host, raises EComponentError: there is no palette.
void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> ClassList);

} // namespace sonolog::rtl

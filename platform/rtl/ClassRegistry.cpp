/*
 * Keeps registered component classes in one process-wide list searched by exact name, and hands
 * palette registrations to a single installed designer callback. Both live in function-local
 * statics, so they exist from their first use and do not depend on the order of static
 * initialisation.
 */
#include "sonolog/platform/rtl/ClassRegistry.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>

namespace sonolog::rtl {
namespace {

std::vector<TComponentClass>& Classes() {
  static std::vector<TComponentClass> classes;
  return classes;
}

TRegisterComponentsProc& RegisterProc() {
  static TRegisterComponentsProc proc;
  return proc;
}

} // namespace

void RegisterClass(TComponentClass Class) {
  // Removing first keeps each name at most once, so a class registered again moves to the end of
  // the list.
  UnRegisterClass(Class.Name);
  Classes().push_back(std::move(Class));
}

void UnRegisterClass(std::string_view Name) {
  std::erase_if(Classes(), [Name](const TComponentClass& Class) { return Class.Name == Name; });
}

const TComponentClass* FindClass(std::string_view Name) {
  const auto& classes = Classes();
  const auto found =
      std::find_if(classes.begin(), classes.end(), [Name](const TComponentClass& Class) { return Class.Name == Name; });
  return found == classes.end() ? nullptr : &*found;
}

const TPropList& PropertiesOf(const TComponent& Component) {
  static const TPropList none;
  const TComponentClass* cls = FindClass(Component.ClassName());
  // A component whose class was never registered, or was registered without a property list, gets
  // the shared empty list.
  return cls != nullptr && cls->Properties != nullptr ? *cls->Properties : none;
}

TRegisterComponentsProc SetRegisterComponentsProc(TRegisterComponentsProc Proc) {
  // After the swap, Proc holds the callback installed before, which is empty if there was none.
  std::swap(RegisterProc(), Proc);
  return Proc;
}

void RegisterComponents(const std::string& Page, std::initializer_list<TComponentClass> ClassList) {
  if (!RegisterProc()) throw EComponentError("Cannot register components: no designer host is installed");
  std::vector<std::string> names;
  for (const TComponentClass& componentClass : ClassList) {
    names.push_back(componentClass.Name);
    RegisterClass(componentClass);
  }
  // The callback runs only after every class in the list has been registered, and gets the names
  // in list order.
  RegisterProc()(Page, names);
}

} // namespace sonolog::rtl

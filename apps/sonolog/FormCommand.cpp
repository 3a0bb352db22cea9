#include "Commands.h"

#include "FormClasses.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/FormFiles.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace sonolog {
namespace {

void PrintComponent(const rtl::TComponent& Component, std::ostream& Out) {
  Out << Component.Name() << ": " << Component.ClassName() << "\n";
  for (const rtl::TPropInfo& property : rtl::PropertiesOf(Component)) {
    if (property.Kind == rtl::TTypeKind::tkMethod) continue;
    Out << "  " << property.Name << " = " << rtl::PropertyValueText(property, Component).value_or("(none)") << "\n";
  }
}

} // namespace

int RunForm(const std::string& File, std::ostream& Out, std::ostream& Err) {
  std::ifstream in(File, std::ios::binary);
  if (!in) {
    Err << "sonolog: " << File << ": cannot open the form file\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  RegisterFormClasses();
  try {
    const std::unique_ptr<rtl::TComponent> root(rtl::ReadComponentText(text.str(), nullptr));
    PrintComponent(*root, Out);
    for (int i = 0; i < root->ComponentCount(); ++i) PrintComponent(*root->Components(i), Out);
  } catch (const std::exception& E) {
    Err << "sonolog: " << File << ": " << E.what() << "\n";
    return 1;
  }
  return 0;
}

} // namespace sonolog

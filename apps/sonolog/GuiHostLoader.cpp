#include "GuiHostModule.h"
#include "sonolog/platform/rtl/Modules.h"

namespace sonolog {

std::unique_ptr<controls::TWindowHost> LoadGuiHost(std::string& Problem) {
  // Loaded once and kept: SDL leaves threads and exit handlers behind that
  // must not outlive its code.
  static TGuiHostFactory factory = nullptr;
  if (factory == nullptr) {
    void* module = rtl::LoadModule(GuiHostModuleFile, Problem);
    if (module == nullptr) return nullptr;
    factory = reinterpret_cast<TGuiHostFactory>(rtl::ModuleSymbol(module, GuiHostFactory, Problem));
    if (factory == nullptr) return nullptr;
  }
  return std::unique_ptr<controls::TWindowHost>(factory());
}

} // namespace sonolog

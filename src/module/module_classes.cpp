// The creatable classes of the module, each with its factory, created at load in the
// order drawer 1, drawer 2, printer; each goes to the head of the factory list.
#include "module/class_factory.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

template <class T>
Ref<CCmdTarget> Create() {
  return Ref<CCmdTarget>::Adopt(MakeRef<T>().Detach());
}

struct ModuleClasses {
  ClassFactory printer{kPrinterClsid, kPrinterProgId, &Create<CPOSPrinter>};
  ModuleClasses() { FactoryList::Instance().Add(printer); }
};

}  // namespace

void CreateFactories() {
  static const ModuleClasses classes;
}

}  // namespace kd

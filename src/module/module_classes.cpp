// The creatable classes of the module, each with its factory, created at load in the
// order drawer 1, drawer 2, printer; each goes to the head of the factory list.
#include "automation/class_factory.h"
#include "drawer/cash_drawer.h"
#include "printer/pos_printer.h"

namespace kd {

namespace {

template <class T>
Ref<CCmdTarget> Create() {
  return Ref<CCmdTarget>::Adopt(MakeRef<T>().Detach());
}

struct ModuleClasses {
  ClassFactory drawer1{kDrawer1Clsid, kDrawer1ProgId, &Create<CCashDrawer1>};
  ClassFactory drawer2{kDrawer2Clsid, kDrawer2ProgId, &Create<CCashDrawer2>};
  ClassFactory printer{kPrinterClsid, kPrinterProgId, &Create<CPOSPrinter>};
  ModuleClasses() {
    FactoryList::Instance().Add(drawer1);
    FactoryList::Instance().Add(drawer2);
    FactoryList::Instance().Add(printer);
  }
};

}  // namespace

void CreateFactories() { static const ModuleClasses classes; }

}  // namespace kd

// A Windows client of all three classes that calls them only through IDispatch, as an
// OPOS control object does: GetIDsOfNames, then Invoke with VT_I4, VT_BSTR and
// by-reference arguments. Also checks the class factories and DllCanUnloadNow.
//   kd_com_client.exe      (COM3 answers as the simulated printer; the devices are
//                           "Receipt" and "Till")
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client_support.h"

namespace {

using client::Arg;
using client::Call;
using client::CallLong;
using client::Check;
using client::Expect;

// The text is copied into a wstring before VariantClear frees the BSTR. A result of another type,
// or a null BSTR, reads as "(none)". The copy goes by pointer, so it ends at the first NUL.
std::wstring CallText(IDispatch* object, const wchar_t* name, std::vector<Arg> args) {
  VARIANT r = Call(object, name, std::move(args));
  std::wstring text = V_VT(&r) == VT_BSTR && V_BSTR(&r) ? V_BSTR(&r) : L"(none)";
  VariantClear(&r);
  return text;
}

// The comparison is made on the wide strings; the conversion to the ANSI code page serves the
// message alone.
void ExpectText(const char* what, const std::wstring& actual, const std::wstring& expected) {
  char text[256];
  WideCharToMultiByte(CP_ACP, 0, actual.c_str(), -1, text, sizeof(text), nullptr, nullptr);
  Check(what, actual == expected, std::string("got \"") + text + "\"");
}

// An argument of any by-reference type, the pointer as given (null included).
Arg ByRef(VARTYPE type, void* pointer) {
  // Arg has no constructor for this, so it starts as a number and then has its type and pointer
  // replaced. Call frees plain VT_BSTR arguments, so whatever the pointer refers to stays the
  // caller's.
  Arg a(0L);
  V_VT(&a.v) = static_cast<VARTYPE>(VT_BYREF | type);
  V_BYREF(&a.v) = pointer;
  return a;
}

// No reference is added, and Call releases none, so the object must outlive the call.
Arg Unknown(IUnknown* object) {
  Arg a(0L);
  V_VT(&a.v) = VT_UNKNOWN;
  V_UNKNOWN(&a.v) = object;
  return a;
}

// An object that is not an automation object: it has IUnknown only.
class PlainObject final : public IUnknown {
 public:
  // The pointer is handed out without AddRef, because the lifetime here does not depend on a
  // count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts: the one instance is a local of CheckMalformedArguments, so a Release must not
  // delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Arguments no caller should pass: null and endless references, values of another type,
// an object without IDispatch. Each is refused with its error before the method runs,
// and the object still answers afterwards.
void CheckMalformedArguments(IDispatch* printer, IDispatch* closedDrawer) {
  // Following this reference leads back to the same variant, so a callee that dereferences until
  // it meets a plain value would loop forever.
  VARIANT self;
  V_VT(&self) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&self) = &self;
  // The same trap in two steps: ringA leads to ringB and back. A test for a variant that points at
  // itself would not notice it.
  VARIANT ringA, ringB;
  V_VT(&ringA) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ringA) = &ringB;
  V_VT(&ringB) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ringB) = &ringA;
  VARIANT text;
  V_VT(&text) = VT_BSTR;
  V_BSTR(&text) = SysAllocString(L"x");
  LONG data = 0;
  BSTR nullText = nullptr;
  PlainObject plain;
  struct Case {
    const char* what;
    IDispatch* object;
    const wchar_t* method;
    std::vector<Arg> args;
    HRESULT status;
  };
  // The rows can run once: copying an Arg copies the BSTR pointer, not the string, so the strings
  // freed by Call are the very ones these rows point to.
  const Case cases[] = {
      {"a variant that refers to itself", printer, L"PrintNormal", {Arg(2L), ByRef(VT_VARIANT, &self)}, E_POINTER},
      {"two variants that refer to each other",
       printer,
       L"PrintNormal",
       {Arg(2L), ByRef(VT_VARIANT, &ringA)},
       E_POINTER},
      {"a null variant reference", printer, L"PrintNormal", {Arg(2L), ByRef(VT_VARIANT, nullptr)}, E_POINTER},
      {"a null string reference", printer, L"PrintNormal", {Arg(2L), ByRef(VT_BSTR, nullptr)}, E_POINTER},
      {"a null number reference",
       printer,
       L"DirectIO",
       {Arg(7L), ByRef(VT_I4, nullptr), ByRef(VT_BSTR, &nullText)},
       E_POINTER},
      {"a null string reference in DirectIO",
       printer,
       L"DirectIO",
       {Arg(7L), ByRef(VT_I4, &data), ByRef(VT_BSTR, nullptr)},
       E_POINTER},
      {"a reference to text where a number belongs",
       printer,
       L"PrintNormal",
       {ByRef(VT_VARIANT, &text), Arg(L"x")},
       DISP_E_TYPEMISMATCH},
      {"a null object reference",
       closedDrawer,
       L"OpenService",
       {Arg(L"CashDrawer"), Arg(L"Till"), ByRef(VT_DISPATCH, nullptr)},
       E_POINTER},
      {"an object without IDispatch",
       closedDrawer,
       L"OpenService",
       {Arg(L"CashDrawer"), Arg(L"Till"), Unknown(&plain)},
       DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    HRESULT status = S_OK;
    VARIANT result = Call(c.object, c.method, c.args, &status);
    Expect(c.what, status, c.status);
    // Call starts the result as VT_EMPTY, so any other type here means that the refused call still
    // wrote a result.
    Check(std::string(c.what) + ": no result", V_VT(&result) == VT_EMPTY);
  }
  // This string was passed by reference, which Call does not free.
  VariantClear(&text);
  // Property 9 is State and 1 means closed: neither refused OpenService may have left the drawer
  // half open.
  Expect("the drawer is still closed (State)", CallLong(closedDrawer, L"GetPropertyNumber", {Arg(9L)}), 1);

  // A null BSTR is COM's empty string, by reference as by value: the call is taken (on
  // the printer not yet open, it answers 101).
  Expect("DirectIO with a null string by reference",
         CallLong(printer, L"DirectIO", {Arg(7L), Arg::Ref(&data), Arg::Ref(&nullText)}), 101);
  // Frees whatever the variable holds after the call; SysFreeString accepts null.
  SysFreeString(nullText);
}

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The module as COM loaded it: by the path registered for the class (a short path).
HMODULE ServerModule(const CLSID& clsid) {
  // StringFromCLSID allocates the text, braces included, and the caller must free it with
  // CoTaskMemFree once the key is built.
  LPOLESTR text = nullptr;
  StringFromCLSID(clsid, &text);
  char key[128];
  std::snprintf(key, sizeof(key), "CLSID\\%ls\\InProcServer32", text);
  CoTaskMemFree(text);
  char path[MAX_PATH] = {};
  LONG size = sizeof(path);
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key, path, &size) != ERROR_SUCCESS) return nullptr;
  // GetModuleHandle neither loads the module nor adds a reference: the result is null when the
  // server is not in this process, and the handle does not keep it loaded.
  return GetModuleHandleA(path);
}

// Takes over the caller's reference to the printer, which must be the last object of the server
// still alive. Locks, factories and objects are then dropped in turn, so that at each
// DllCanUnloadNow a known one of them is what holds the module.
void CheckFactories(IDispatch* printerObject) {
  CLSID printer;
  CLSIDFromProgID(L"KD-R310.POSPrinter", &printer);
  HMODULE module = ServerModule(printer);
  Check("the module is loaded in process", module != nullptr);
  if (!module) return;
  auto canUnload = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  auto getClass =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  Expect("DllCanUnloadNow while an object lives", canUnload(), S_FALSE);

  // An interface's identifier serves as a class identifier that the server does not know.
  CLSID unknown = IID_IDispatch;
  // Starts as a non-null value, so that finding null afterwards proves the failed call cleared it.
  void* out = reinterpret_cast<void*>(1);
  Expect("DllGetClassObject of another class", getClass(unknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  Check("and a null out pointer", out == nullptr);

  IClassFactory* factory = nullptr;
  Expect("DllGetClassObject of the printer", getClass(printer, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
         S_OK);
  if (factory) {
    // Any non-null outer object makes this a request for aggregation; the printer is simply one at
    // hand.
    IUnknown* outer = printerObject;
    void* object = nullptr;
    Expect("aggregation", factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    Expect("an interface the objects do not offer", factory->CreateInstance(nullptr, IID_IClassFactory, &object),
           E_NOINTERFACE);
    // The lock is taken before the factory and the printer are released, so from then on it alone
    // must keep the module in use.
    factory->LockServer(TRUE);
    factory->Release();
    printerObject->Release();
    Expect("DllCanUnloadNow with a server lock", canUnload(), S_FALSE);
    // The new factory is obtained before the lock is undone. In the other order nothing would hold
    // the module for a moment, and the next check could not tell a held factory from a held lock.
    getClass(printer, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->LockServer(FALSE);
    Expect("DllCanUnloadNow while a client holds a factory", canUnload(), S_FALSE);
    factory->Release();
  }
  Expect("DllCanUnloadNow after the last release", canUnload(), S_OK);
}

// A string of the caller's exact length: a NUL inside is part of it.
Arg Counted(const wchar_t* text, UINT length) {
  // Arg's own string constructor uses SysAllocString, which stops at the first NUL;
  // SysAllocStringLen copies the given number of characters.
  Arg a(0L);
  V_VT(&a.v) = VT_BSTR;
  V_BSTR(&a.v) = SysAllocStringLen(text, length);
  return a;
}

// A 16 x 4 one-bit BMP: its header and palette hold zeros, as every BMP's do.
const unsigned char kBmp[] = {
    'B',  'M', 78,   0,    0, 0, 0,    0,    0, 0, 62,   0,    0, 0, 40,   0,    0, 0, 16,   0,
    0,    0,   4,    0,    0, 0, 1,    0,    1, 0, 0,    0,    0, 0, 16,   0,    0, 0, 0x13, 0x0B,
    0,    0,   0x13, 0x0B, 0, 0, 2,    0,    0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0xFF, 0xFF,
    0xFF, 0,   0x0F, 0xF0, 0, 0, 0x3C, 0xC3, 0, 0, 0x00, 0xFF, 0, 0, 0xF0, 0x0F, 0, 0,
};

// Print text and a picture whose strings hold NULs and control codes; the BMP goes once
// as a file and once in a string of one character per byte (BinaryConversion 0).
void PrintWholeStrings(IDispatch* printer) {
  // 13 is 6 for "before", 1 for the NUL, 5 for "after" and 1 for the line feed.
  Expect("PrintNormal with a NUL inside", CallLong(printer, L"PrintNormal", {Arg(2L), Counted(L"before\0after\n", 13)}),
         0);
  // The literal is split because a hex escape takes in every hex digit that follows: "\x04B" would
  // be the single character 0x4B. "\x1dVB" needs no split, as V is no hex digit.
  Expect("PrintNormal with control codes",
         CallLong(printer, L"PrintNormal",
                  {Arg(2L), Arg(L"A\x10\x04"
                                L"B A\x0c"
                                L"B A\x1dVB\n")}),
         0);
  // ESC|3E is the OPOS sequence that passes the next three characters through: A, B and the second
  // ESC. The line feed comes after them and is ordinary text.
  Expect("PrintNormal with the application's own bytes",
         CallLong(printer, L"PrintNormal", {Arg(2L), Arg(L"\x1b|3EAB\x1b\n")}), 0);
  // The wide literal given to PrintBitmap below must name this same file.
  const char* file = "C:\\kd-whole-string.bmp";
  if (FILE* out = std::fopen(file, "wb")) {
    std::fwrite(kBmp, 1, sizeof(kBmp), out);
    std::fclose(out);
  }
  Expect("PrintBitmap of the file",
         CallLong(printer, L"PrintBitmap", {Arg(2L), Arg(L"C:\\kd-whole-string.bmp"), Arg(-11L), Arg(-1L)}), 0);
  // One wchar_t per byte is enough room, since no byte yields more than one character here. No
  // terminator is written, so the string must be passed on with its count.
  wchar_t chars[sizeof(kBmp)];
  const int count = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(kBmp), sizeof(kBmp), chars,
                                        static_cast<int>(sizeof(kBmp)));
  // In a multi-byte ANSI code page two bytes could merge into one character; the count would then
  // fall below 78 and the picture would no longer be whole.
  Expect("one character per byte", count, static_cast<int>(sizeof(kBmp)));
  Expect("PrintMemoryBitmap of the same BMP",
         CallLong(printer, L"PrintMemoryBitmap",
                  {Arg(2L), Counted(chars, static_cast<UINT>(count)), Arg(1L), Arg(-11L), Arg(-1L)}),
         0);
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  IDispatch* printer = client::CreateObject(L"KD-R310.POSPrinter");
  IDispatch* drawer1 = client::CreateObject(L"KD-R310.CashDrawer.1");
  IDispatch* drawer2 = client::CreateObject(L"KD-R310.CashDrawer.2");
  Check("create the three objects", printer && drawer1 && drawer2);
  if (!printer || !drawer1 || !drawer2) return 1;

  // Must come before any OpenService: it expects 101 from the unopened printer and State 1 from
  // the drawer.
  CheckMalformedArguments(printer, drawer1);
  Expect("printer OpenService",
         CallLong(printer, L"OpenService", {Arg(L"POSPrinter"), Arg(L"Receipt"), Arg::Nothing()}), 0);
  Expect("printer Claim", CallLong(printer, L"Claim", {Arg(1000L)}), 0);
  // Property 3 is DeviceEnabled. The write returns nothing to check, so a failure shows in the
  // PrintNormal that follows.
  Call(printer, L"SetPropertyNumber", {Arg(3L), Arg(1L)});
  Expect("PrintNormal", CallLong(printer, L"PrintNormal", {Arg(2L), Arg(L"COM client\n")}), 0);
  Expect("PrintNormal in the default character set",
         CallLong(printer, L"PrintNormal", {Arg(2L), Arg(L"Caf\u00E9 5,00 \u20AC\n")}), 0);
  PrintWholeStrings(printer);

  // The two drawers spell the method in lower and in upper case, because names are looked up
  // without regard to case.
  Expect("drawer 1 OpenService", CallLong(drawer1, L"openservice", {Arg(L"CashDrawer"), Arg(L"Till"), Arg::Nothing()}),
         0);
  Expect("drawer 2 OpenService", CallLong(drawer2, L"OPENSERVICE", {Arg(L"CashDrawer"), Arg(L"Till"), Arg::Nothing()}),
         0);
  Expect("drawer 1 Claim beside the printer", CallLong(drawer1, L"Claim", {Arg(0L)}), 0);
  // Both drawer objects opened the same device, "Till", and both claims are expected to succeed
  // without waiting (timeout 0).
  Expect("drawer 2 Claim beside drawer 1", CallLong(drawer2, L"Claim", {Arg(0L)}), 0);
  Expect("drawer 1 Claimed", CallLong(drawer1, L"GetPropertyNumber", {Arg(1L)}), 1);
  Call(drawer1, L"SetPropertyNumber", {Arg(3L), Arg(1L)});
  Expect("drawer 1 DrawerOpened before the kick", CallLong(drawer1, L"GetPropertyNumber", {Arg(1001L)}), 0);
  Expect("drawer 1 OpenDrawer", CallLong(drawer1, L"OpenDrawer"), 0);
  // The drawer's state may change some time after OpenDrawer returns, so the property is read
  // repeatedly while messages are dispatched.
  Check("drawer 1 DrawerOpened after the kick",
        client::Eventually([&] { return CallLong(drawer1, L"GetPropertyNumber", {Arg(1001L)}) == 1; }));
  ExpectText("drawer description", CallText(drawer2, L"GetPropertyString", {Arg(1000002L)}), L"Keldar CashDrawer");
  // The version packs major, minor and build: 1010000 / 1000000 is 1, (1010000 / 1000) % 1000 is
  // 10, and the build is 0.
  Expect("drawer ServiceObjectVersion", CallLong(drawer2, L"GetPropertyNumber", {Arg(8L)}), 1010000);

  LONG data = 42;
  BSTR text = SysAllocString(L"unchanged");
  Expect("drawer DirectIO", CallLong(drawer2, L"DirectIO", {Arg(7L), Arg::Ref(&data), Arg::Ref(&text)}), 0);
  Expect("by-reference number left as it came", data, 42);
  ExpectText("by-reference text left as it came", text, L"unchanged");
  Expect("printer DirectIO", CallLong(printer, L"DirectIO", {Arg(7L), Arg::Ref(&data), Arg::Ref(&text)}), 0);
  // Call leaves by-reference strings alone, so the same text served both DirectIO calls and is
  // freed here.
  SysFreeString(text);

  HRESULT status = S_OK;
  Call(drawer1, L"GetPropertyNumber", {}, &status);
  Expect("wrong argument count", status, DISP_E_BADPARAMCOUNT);
  // This one fails in GetIDsOfNames, so Invoke is not reached; the calls before and after it are
  // refused by Invoke itself.
  Call(drawer1, L"NoSuchMethod", {}, &status);
  Expect("unknown name", status, DISP_E_UNKNOWNNAME);
  Call(drawer1, L"GetPropertyNumber", {Arg(L"x")}, &status);
  Expect("text where a number belongs", status, DISP_E_TYPEMISMATCH);

  Expect("drawer 1 Close", CallLong(drawer1, L"Close"), 0);
  // Drawer 2 has not released its earlier claim, so this also checks that claiming again answers 0
  // and that drawer 1's Close did no harm.
  Expect("drawer 2 Claim once drawer 1 has closed", CallLong(drawer2, L"Claim", {Arg(0L)}), 0);
  Call(drawer2, L"SetPropertyNumber", {Arg(3L), Arg(1L)});
  Expect("drawer 2 OpenDrawer", CallLong(drawer2, L"OpenDrawer"), 0);
  // This is the OPOS method called by name, not IUnknown::Release: the reference count is
  // untouched and the object still takes the Close below.
  Expect("drawer 2 Release", CallLong(drawer2, L"Release"), 0);
  Expect("drawer 2 Close after Release", CallLong(drawer2, L"Close"), 0);
  Expect("printer Close", CallLong(printer, L"Close"), 0);

  // Both drawers must be gone before CheckFactories, whose last check expects that nothing of the
  // server is in use.
  drawer1->Release();
  drawer2->Release();
  CheckFactories(printer);  // releases the printer
  CoUninitialize();
  return client::Report();
}

// A Windows client that drives the printer and a drawer exactly as the standard OPOS
// control objects do: the ProgID from the device's registry key, CoCreateInstance with
// CLSCTX_ALL and IID_IUnknown, the method names looked up one at a time in the
// controls' order (with their three fallbacks), the version check, every call with the
// controls' argument types, results through VariantChangeType, and ResultCode and State
// read after each call. It prints a receipt on the simulated printer, kicks the drawer
// and waits for it to be shut, runs the off-line printer, the standard shutdown, a
// second process and a second Open in this one.
//   kd_control_client.exe CONTROL [peer]
// CONTROL is the simulated printer's control channel; "peer" makes the process only
// claim and release the printer (the second process).
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "client_support.h"
#include "event_sink.h"

namespace {

using client::Check;
using client::Expect;

// ---------------------------------------------------------------- checks and report
std::string Narrow(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

// ---------------------------------------------------------------- OPOS values
constexpr LONG kSuccess = 0, kNotClaimed = 103, kDisabled = 105, kIllegal = 106, kOffline = 108;
constexpr LONG kStateClosed = 1, kStateIdle = 2, kStateBusy = 3, kStateError = 4;
constexpr LONG kPropResultCode = 6, kPropResultCodeExtended = 7, kPropVersion = 8, kPropState = 9;
constexpr LONG kPropDeviceEnabled = 3, kPropPowerNotify = 13, kPropPowerState = 14;
constexpr LONG kPowerOnline = 2001, kPowerOffOffline = 2004;
constexpr LONG kPropDrawerOpened = 1001, kPropCharacterSet = 8002;
constexpr LONG kReceipt = 2, kJournal = 1;
constexpr LONG kBitmapAsIs = -11, kAlignCentre = -2;
constexpr LONG kRotateNormal = 1, kRotateLeft90 = 258;
constexpr LONG kEan13 = 104, kTextBelow = -13;
const std::wstring E = L"\x1b|";

// ---------------------------------------------------------------- the controls' names
// A name and, for three of them, the older name the control falls back to; with the
// release of the interface that brought it in (minor version).
struct MethodName {
  const wchar_t* name;
  const wchar_t* fallback;
  int release;
};

const std::vector<MethodName> kPrinterNames = {
    {L"COFreezeEvents", nullptr, 0},
    {L"GetPropertyNumber", nullptr, 0},
    {L"SetPropertyNumber", nullptr, 0},
    {L"GetPropertyString", nullptr, 0},
    {L"SetPropertyString", nullptr, 0},
    {L"OpenService", nullptr, 0},
    {L"CheckHealth", nullptr, 0},
    {L"ClaimDevice", L"Claim", 0},
    {L"ClearOutput", nullptr, 0},
    {L"CloseService", L"Close", 0},
    {L"DirectIO", nullptr, 0},
    {L"ReleaseDevice", L"Release", 0},
    {L"BeginInsertion", nullptr, 0},
    {L"BeginRemoval", nullptr, 0},
    {L"CutPaper", nullptr, 0},
    {L"EndInsertion", nullptr, 0},
    {L"EndRemoval", nullptr, 0},
    {L"PrintBarCode", nullptr, 0},
    {L"PrintBitmap", nullptr, 0},
    {L"PrintImmediate", nullptr, 0},
    {L"PrintNormal", nullptr, 0},
    {L"PrintTwoNormal", nullptr, 0},
    {L"RotatePrint", nullptr, 0},
    {L"SetBitmap", nullptr, 0},
    {L"SetLogo", nullptr, 0},
    {L"TransactionPrint", nullptr, 1},
    {L"ValidateData", nullptr, 1},
    {L"ChangePrintSide", nullptr, 5},
    {L"MarkFeed", nullptr, 5},
    {L"ResetStatistics", nullptr, 8},
    {L"RetrieveStatistics", nullptr, 8},
    {L"UpdateStatistics", nullptr, 8},
    {L"CompareFirmwareVersion", nullptr, 9},
    {L"UpdateFirmware", nullptr, 9},
    {L"PrintMemoryBitmap", nullptr, 9},
    {L"ClearPrintArea", nullptr, 9},
    {L"PageModePrint", nullptr, 9},
};

const std::vector<MethodName> kDrawerNames = {
    {L"COFreezeEvents", nullptr, 0},     {L"GetPropertyNumber", nullptr, 0},      {L"SetPropertyNumber", nullptr, 0},
    {L"GetPropertyString", nullptr, 0},  {L"SetPropertyString", nullptr, 0},      {L"OpenService", nullptr, 0},
    {L"CheckHealth", nullptr, 0},        {L"ClaimDevice", L"Claim", 0},           {L"CloseService", L"Close", 0},
    {L"DirectIO", nullptr, 0},           {L"ReleaseDevice", L"Release", 0},       {L"OpenDrawer", nullptr, 0},
    {L"WaitForDrawerClose", nullptr, 0}, {L"ResetStatistics", nullptr, 8},        {L"RetrieveStatistics", nullptr, 8},
    {L"UpdateStatistics", nullptr, 8},   {L"CompareFirmwareVersion", nullptr, 9}, {L"UpdateFirmware", nullptr, 9},
};

// How many names a service object of this minor version must have.
std::size_t NamesNeeded(const std::vector<MethodName>& names, int minor) {
  std::size_t count = 0;
  for (const MethodName& n : names) count += n.release <= minor ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------- arguments
// The arguments of one call, first to last, with the types the controls pass.
class Args {
 public:
  Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  Args(Args&& other) noexcept : values_(std::move(other.values_)) {}
  ~Args() {
    for (VARIANT& v : values_) VariantClear(&v);
  }
  Args&& I4(LONG n) {
    VARIANT& v = Add();
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return std::move(*this);
  }
  Args&& Bool(bool b) {
    VARIANT& v = Add();
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return std::move(*this);
  }
  Args&& Bstr(const std::wstring& s) {
    VARIANT& v = Add();
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return std::move(*this);
  }
  Args&& Dispatch(IDispatch* object) {
    VARIANT& v = Add();
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    if (object) object->AddRef();
    return std::move(*this);
  }
  // By-reference arguments point at the caller's storage, which stays the caller's.
  Args&& RefI4(LONG* n) {
    VARIANT& v = Add();
    V_VT(&v) = VT_BYREF | VT_I4;
    V_I4REF(&v) = n;
    return std::move(*this);
  }
  Args&& RefBstr(BSTR* s) {
    VARIANT& v = Add();
    V_VT(&v) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&v) = s;
    return std::move(*this);
  }
  // DISPPARAMS wants them last first.
  std::vector<VARIANT> Reversed() const { return std::vector<VARIANT>(values_.rbegin(), values_.rend()); }

 private:
  VARIANT& Add() {
    values_.emplace_back();
    VariantInit(&values_.back());
    return values_.back();
  }
  std::vector<VARIANT> values_;
};

// ---------------------------------------------------------------- one control object
// The registry as the control's Open reads it: the class key may hold a string value
// named after the device, a logical name for the real key; the device key's default
// value is the ProgID.
bool ProgIdOf(const std::wstring& deviceClass, const std::wstring& deviceName, std::wstring& keyName,
              std::wstring& progId) {
  const auto readText = [](HKEY key, const wchar_t* value, std::wstring& out) {
    wchar_t text[256];
    DWORD type = 0, size = sizeof(text);
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return false;
    }
    out.assign(text, size / sizeof(wchar_t));
    if (const auto nul = out.find(L'\0'); nul != std::wstring::npos) out.resize(nul);
    return true;
  };
  HKEY classKey = nullptr;
  const std::wstring classPath = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + deviceClass;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classPath.c_str(), 0, KEY_READ, &classKey) != ERROR_SUCCESS) return false;
  if (!readText(classKey, deviceName.c_str(), keyName)) keyName = deviceName;
  HKEY deviceKey = nullptr;
  bool found = RegOpenKeyExW(classKey, keyName.c_str(), 0, KEY_READ, &deviceKey) == ERROR_SUCCESS;
  if (found) {
    found = readText(deviceKey, nullptr, progId);
    RegCloseKey(deviceKey);
  }
  RegCloseKey(classKey);
  return found;
}

class ControlObject {
 public:
  explicit ControlObject(std::wstring label) : label_(std::move(label)) {}
  ControlObject(const ControlObject&) = delete;
  ControlObject& operator=(const ControlObject&) = delete;
  ~ControlObject() { Drop(); }

  // The control's Open: 0, or the OpenResult the control would report (302 no key or
  // ProgID, 304 no object, 305 a name missing, 306 OpenService failed, 307 version).
  LONG Open(const std::wstring& deviceClass, const std::wstring& deviceName, const std::vector<MethodName>& names) {
    std::wstring keyName, progId;
    if (!ProgIdOf(deviceClass, deviceName, keyName, progId)) return 302;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) return 304;
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
      return 304;
    }
    const HRESULT asked = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object_));
    unknown->Release();
    if (FAILED(asked) || !object_) return 304;
    const std::size_t found = LookUpNames(names);
    if (found < NamesNeeded(names, 0)) return 305;
    // The control's own IDispatch, which takes the events (event_sink.h).
    events_ =
        std::make_unique<sink::EventSink>(deviceClass == L"POSPrinter" ? sink::Device::Printer : sink::Device::Drawer);
    const LONG opened = Long(L"OpenService", Args().Bstr(deviceClass).Bstr(keyName).Dispatch(events_.get()));
    if (opened != kSuccess) {
      Drop();  // the control lets the object go without CloseService
      return 306;
    }
    const LONG version = Property(kPropVersion);
    const int minor = static_cast<int>((version / 1000) % 1000);
    if (version / 1000000 != 1 || found < NamesNeeded(names, minor)) {
      Long(L"CloseService");
      Drop();
      return 307;
    }
    return 0;
  }

  // One Invoke as the control makes it; the HRESULT is kept for the caller to check.
  VARIANT Invoke(const wchar_t* method, const Args& args) {
    VARIANT result;
    VariantInit(&result);
    const auto id = ids_.find(method);
    if (!object_ || id == ids_.end()) {
      lastHr_ = DISP_E_UNKNOWNNAME;
      return result;
    }
    std::vector<VARIANT> reversed = args.Reversed();
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT argError = 0;
    lastHr_ = object_->Invoke(id->second, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &exception,
                              &argError);
    if (lastHr_ != S_OK) Check(Narrow(label_ + L" " + method + L" HRESULT"), false, std::to_string(lastHr_));
    return result;
  }
  // Results as the control reads them: VariantChangeType to VT_I4 (VT_EMPTY reads 0).
  LONG Long(const wchar_t* method, const Args& args = Args()) {
    VARIANT result = Invoke(method, args);
    LONG value = 0;
    if (V_VT(&result) != VT_EMPTY) {
      VARIANT converted;
      VariantInit(&converted);
      if (SUCCEEDED(VariantChangeType(&converted, &result, 0, VT_I4))) value = V_I4(&converted);
      VariantClear(&converted);
    }
    VariantClear(&result);
    return value;
  }
  std::wstring Text(const wchar_t* method, const Args& args) {
    VARIANT result = Invoke(method, args);
    std::wstring text;
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeType(&converted, &result, 0, VT_BSTR)) && V_BSTR(&converted)) text = V_BSTR(&converted);
    VariantClear(&converted);
    VariantClear(&result);
    return text;
  }
  LONG Property(LONG index) { return Long(L"GetPropertyNumber", Args().I4(index)); }
  std::wstring TextProperty(LONG index) { return Text(L"GetPropertyString", Args().I4(index)); }
  void SetProperty(LONG index, LONG value) { Invoke(L"SetPropertyNumber", Args().I4(index).I4(value)); }

  // A call and what the application sees of it: the result, S_OK, ResultCode equal to
  // the result, ResultCodeExtended 0, and the State the call should leave.
  void ExpectCall(const std::string& what, const wchar_t* method, const Args& args, LONG expected,
                  LONG expectedState = kStateIdle) {
    const LONG result = Long(method, args);
    ExpectStatus(what, result, expected, expectedState);
  }
  // A property write, which has no result of its own: ResultCode says how it went.
  void ExpectWrite(const std::string& what, LONG index, LONG value, LONG expected, LONG expectedState = kStateIdle) {
    SetProperty(index, value);
    ExpectStatus(what, expected, expected, expectedState);
  }
  void ExpectStatus(const std::string& what, LONG result, LONG expected, LONG expectedState) {
    const std::string name = Narrow(label_) + " " + what;
    Expect(name, result, expected);
    Expect(name + ": ResultCode", Property(kPropResultCode), expected);
    Expect(name + ": ResultCodeExtended", Property(kPropResultCodeExtended), 0);
    Expect(name + ": State", Property(kPropState), expectedState);
  }

  // The standard shutdown: ReleaseDevice, CloseService, then the object is let go. The
  // printer's events stop before its release, a drawer's before its close.
  void Shutdown() {
    if (events_ && events_->Kind() == sink::Device::Printer) events_->Refuse();
    ExpectCall("ReleaseDevice", L"ReleaseDevice", Args(), kSuccess);
    if (events_) events_->Refuse();
    ExpectCall("CloseService after ReleaseDevice", L"CloseService", Args(), kSuccess, kStateClosed);
    Drop();
    if (events_) {
      std::string faults;
      for (const std::string& f : events_->Faults()) faults += f + "; ";
      Check(Narrow(label_) + " events as a control takes them", events_->Faults().empty(), faults);
    }
  }
  // The events taken so far (none before Open).
  const sink::EventSink* Events() const { return events_.get(); }

  HRESULT LastHr() const { return lastHr_; }
  // The object itself, for a call from another thread that must not touch this record.
  IDispatch* Object() const { return object_; }
  std::size_t NamesFound() const { return ids_.size(); }

 private:
  // One name at a time in the controls' order, stopping at the first one not found.
  std::size_t LookUpNames(const std::vector<MethodName>& names) {
    for (const MethodName& n : names) {
      DISPID id = DISPID_UNKNOWN;
      LPOLESTR name = const_cast<LPOLESTR>(n.name);
      HRESULT hr = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id);
      if (FAILED(hr) && n.fallback) {
        LPOLESTR fallback = const_cast<LPOLESTR>(n.fallback);
        hr = object_->GetIDsOfNames(IID_NULL, &fallback, 1, LOCALE_SYSTEM_DEFAULT, &id);
      }
      if (FAILED(hr)) break;
      ids_[n.name] = id;
    }
    return ids_.size();
  }
  void Drop() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

  std::wstring label_;
  std::unique_ptr<sink::EventSink> events_;
  IDispatch* object_ = nullptr;
  std::map<std::wstring, DISPID> ids_;
  HRESULT lastHr_ = S_OK;
};

// ---------------------------------------------------------------- the simulated printer
using client::Simulator;

// Reads a property until it has the value, taking the events that arrive meanwhile as the
// application's message loop does (the poll thread sees a change of the line at its next
// step).
bool Eventually(ControlObject& object, LONG index, LONG value) {
  return client::Eventually([&] { return object.Property(index) == value; });
}

// ---------------------------------------------------------------- the runs
void CheckOpen(ControlObject& object, const wchar_t* deviceClass, const wchar_t* deviceName,
               const std::vector<MethodName>& names, std::size_t expectedNames) {
  const std::string what = Narrow(std::wstring(L"Open ") + deviceClass + L" " + deviceName);
  Expect(what, object.Open(deviceClass, deviceName, names), 0);
  Expect(what + ": names found", static_cast<long>(object.NamesFound()), static_cast<long>(expectedNames));
  Expect(what + ": State", object.Property(kPropState), kStateIdle);
}

void ClaimAndEnable(ControlObject& printer) {
  printer.ExpectCall("ClaimDevice", L"ClaimDevice", Args().I4(1000), kSuccess);
  printer.ExpectWrite("PowerNotify on", kPropPowerNotify, 1, kSuccess);
  printer.ExpectWrite("DeviceEnabled", kPropDeviceEnabled, 1, kSuccess);
}

void DeliberateFailures(ControlObject& printer) {
  printer.ExpectCall("PrintNormal before the claim", L"PrintNormal", Args().I4(kReceipt).Bstr(L"x\n"), kNotClaimed);
  printer.ExpectCall("ClaimDevice", L"ClaimDevice", Args().I4(1000), kSuccess);
  printer.ExpectCall("PrintNormal while disabled", L"PrintNormal", Args().I4(kReceipt).Bstr(L"x\n"), kDisabled);
  printer.ExpectWrite("PowerNotify on", kPropPowerNotify, 1, kSuccess);
  printer.ExpectWrite("DeviceEnabled", kPropDeviceEnabled, 1, kSuccess);
  Expect("PowerState on line", printer.Property(kPropPowerState), kPowerOnline);
  printer.ExpectWrite("a CharacterSet the printer has no table for", kPropCharacterSet, 932, kIllegal);
  printer.ExpectCall("PrintNormal on the journal", L"PrintNormal", Args().I4(kJournal).Bstr(L"x\n"), kIllegal);
  printer.ExpectCall("PrintBitmap of a missing file", L"PrintBitmap",
                     Args().I4(kReceipt).Bstr(L"C:\\missing.bmp").I4(kBitmapAsIs).I4(kAlignCentre), kIllegal);
  printer.ExpectCall("PrintBitmap of a file that is no BMP", L"PrintBitmap",
                     Args().I4(kReceipt).Bstr(L"C:\\windows\\win.ini").I4(kBitmapAsIs).I4(kAlignCentre), kIllegal);
  printer.ExpectCall("SetLogo of no such location", L"SetLogo", Args().I4(3).Bstr(L"x"), kIllegal);
  printer.ExpectCall("MarkFeed on a receipt without a mark sensor", L"MarkFeed", Args().I4(1), kIllegal);
}

void Receipt(ControlObject& printer) {
  printer.ExpectCall("COFreezeEvents", L"COFreezeEvents", Args().Bool(false), kSuccess);
  printer.ExpectCall("SetLogo top", L"SetLogo", Args().I4(1).Bstr(E + L"cA" + E + L"bCKELDAR MARKET\n" + E + L"N"),
                     kSuccess);
  printer.ExpectCall("SetLogo bottom", L"SetLogo", Args().I4(2).Bstr(E + L"cAThank you\n"), kSuccess);
  printer.ExpectCall("SetBitmap 1 (keeps it)", L"SetBitmap",
                     Args().I4(1).I4(kReceipt).Bstr(L"C:\\logo.bmp").I4(kBitmapAsIs).I4(kAlignCentre), kSuccess);
  printer.ExpectCall("PrintBitmap", L"PrintBitmap",
                     Args().I4(kReceipt).Bstr(L"C:\\logo.bmp").I4(kBitmapAsIs).I4(kAlignCentre), kSuccess);
  printer.ExpectCall("PrintNormal with the logos and ESC|1B", L"PrintNormal",
                     Args().I4(kReceipt).Bstr(E + L"tLBread          2.40\nMilk           1.10\n" + E + L"1B" + E +
                                              L"bCTotal          3.50\n" + E + L"N" + E + L"bL"),
                     kSuccess);
  printer.ExpectCall("PrintImmediate", L"PrintImmediate", Args().I4(kReceipt).Bstr(L"Paid in cash\n"), kSuccess);
  printer.ExpectCall(
      "PrintBarCode", L"PrintBarCode",
      Args().I4(kReceipt).Bstr(L"4902720005074").I4(kEan13).I4(50).I4(300).I4(kAlignCentre).I4(kTextBelow), kSuccess);
  LONG data = 7;
  BSTR text = SysAllocString(L"as it came");
  printer.ExpectCall("DirectIO", L"DirectIO", Args().I4(1).RefI4(&data).RefBstr(&text), kSuccess);
  Expect("DirectIO leaves its number", data, 7);
  Check("DirectIO leaves its text", text && std::wstring(text) == L"as it came");
  SysFreeString(text);
  printer.ExpectCall("CutPaper", L"CutPaper", Args().I4(100), kSuccess);
}

void OffLine(ControlObject& printer, const std::wstring& control) {
  printer.ExpectCall("RotatePrint left 90", L"RotatePrint", Args().I4(kReceipt).I4(kRotateLeft90), kSuccess);
  printer.ExpectCall("PrintNormal collected sideways", L"PrintNormal", Args().I4(kReceipt).Bstr(L"sideways\n"),
                     kSuccess);
  Simulator(control, "offline");
  Check("PowerState off line", Eventually(printer, kPropPowerState, kPowerOffOffline));
  printer.ExpectCall("PrintNormal off line", L"PrintNormal", Args().I4(kReceipt).Bstr(L"lost?\n"), kOffline,
                     kStateError);
  printer.ExpectCall(
      "PrintBarCode off line", L"PrintBarCode",
      Args().I4(kReceipt).Bstr(L"4902720005074").I4(kEan13).I4(50).I4(300).I4(kAlignCentre).I4(kTextBelow), kOffline,
      kStateError);
  printer.ExpectCall("SetBitmap off line", L"SetBitmap",
                     Args().I4(1).I4(kReceipt).Bstr(L"C:\\logo.bmp").I4(kBitmapAsIs).I4(kAlignCentre), kOffline,
                     kStateError);
  printer.ExpectCall("RotatePrint's flush off line", L"RotatePrint", Args().I4(kReceipt).I4(kRotateNormal), kOffline,
                     kStateError);
  printer.ExpectCall("CutPaper off line", L"CutPaper", Args().I4(100), kOffline, kStateError);
  Simulator(control, "online");
  Check("PowerState on line again", Eventually(printer, kPropPowerState, kPowerOnline));
  client::Eventually([&] { return printer.Events()->Numbers(sink::kStatusUpdateEvent).size() >= 2; });
  const std::vector<LONG> power = printer.Events()->Numbers(sink::kStatusUpdateEvent);
  Check("StatusUpdateEvent 2004 then 2001 on this thread", power == std::vector<LONG>{kPowerOffOffline, kPowerOnline});
  printer.ExpectCall("RotatePrint's flush on line", L"RotatePrint", Args().I4(kReceipt).I4(kRotateNormal), kSuccess);
  printer.ExpectCall("CutPaper on line", L"CutPaper", Args().I4(100), kSuccess);
}

// How long the drawer is held open once the wait is seen; the bounds for seeing the
// wait begin and the shut drawer heard (they only keep a lost step from hanging the run).
constexpr ULONGLONG kHeldOpenMs = 300, kWaitBeginsMs = 10000, kShutHeardMs = 5000;

void Drawer(ControlObject& drawer, const std::wstring& control) {
  drawer.ExpectCall("WaitForDrawerClose before the claim", L"WaitForDrawerClose", Args().I4(0).I4(0).I4(0).I4(0),
                    kNotClaimed);
  drawer.ExpectCall("ClaimDevice", L"ClaimDevice", Args().I4(0), kSuccess);
  drawer.ExpectCall("OpenDrawer while disabled", L"OpenDrawer", Args(), kIllegal);
  drawer.ExpectWrite("DeviceEnabled", kPropDeviceEnabled, 1, kSuccess);
  Expect("DrawerOpened before the kick", drawer.Property(kPropDrawerOpened), 0);
  drawer.ExpectCall("OpenDrawer", L"OpenDrawer", Args(), kSuccess);
  Check("DrawerOpened after the kick", Eventually(drawer, kPropDrawerOpened, 1));
  // The till is shut only once the wait has begun (the drawer reads State busy from
  // another thread while it waits), and held open a while longer: a wait that never
  // began, or ended before the drawer was shut, fails.
  std::atomic<bool> waitSeen{false};
  std::atomic<ULONGLONG> shutAt{0};
  IDispatch* object = drawer.Object();
  std::thread shut([&] {
    const ULONGLONG begun = GetTickCount64();
    while (!waitSeen && GetTickCount64() - begun < kWaitBeginsMs) {
      waitSeen = client::CallLong(object, L"GetPropertyNumber", {client::Arg(kPropState)}) == kStateBusy;
      if (!waitSeen) Sleep(5);
    }
    Sleep(kHeldOpenMs);
    shutAt = GetTickCount64();
    Simulator(control, "drawer closed");
  });
  const ULONGLONG called = GetTickCount64();
  drawer.ExpectCall("WaitForDrawerClose", L"WaitForDrawerClose", Args().I4(1000).I4(800).I4(100).I4(200), kSuccess);
  const ULONGLONG returned = GetTickCount64();
  shut.join();
  Check("WaitForDrawerClose was seen waiting (State busy)", waitSeen);
  Check(
      "WaitForDrawerClose returned after the drawer was shut", returned >= shutAt,
      std::to_string(shutAt - called) + " ms to the shut, " + std::to_string(returned - called) + " ms to the return");
  Check("WaitForDrawerClose lasted as long as the drawer stayed open", returned - called >= kHeldOpenMs,
        std::to_string(returned - called) + " ms");
  Check("WaitForDrawerClose returned soon after the drawer was shut",
        returned >= shutAt && returned - shutAt < kShutHeardMs);
  Expect("DrawerOpened once the wait is over", drawer.Property(kPropDrawerOpened), 0);
  drawer.ExpectWrite("DeviceEnabled off", kPropDeviceEnabled, 0, kSuccess);
  drawer.ExpectCall("WaitForDrawerClose while disabled", L"WaitForDrawerClose", Args().I4(0).I4(0).I4(0).I4(0),
                    kDisabled);
}

// The second process: the port must be free for it once this one has shut down.
LONG RunPeer(const std::wstring& control) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" \"" + control + L"\" peer";
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<LONG>(code);
}

int Peer() {
  ControlObject printer(L"peer printer");
  if (printer.Open(L"POSPrinter", L"Receipt", kPrinterNames) != 0) return 1;
  const LONG claimed = printer.Long(L"ClaimDevice", Args().I4(1000));
  const LONG released = printer.Long(L"ReleaseDevice");
  const LONG closed = printer.Long(L"CloseService");
  return claimed == kSuccess && released == kSuccess && closed == kSuccess ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring control = argv[1];
  CoInitialize(nullptr);
  if (argc > 2 && std::wstring(argv[2]) == L"peer") {
    const int result = Peer();
    CoUninitialize();
    return result;
  }
  {
    ControlObject printer(L"printer");
    CheckOpen(printer, L"POSPrinter", L"Receipt", kPrinterNames, kPrinterNames.size());
    DeliberateFailures(printer);
    Receipt(printer);
    OffLine(printer, control);

    ControlObject drawer(L"drawer");
    CheckOpen(drawer, L"CashDrawer", L"Till", kDrawerNames, kDrawerNames.size());
    Drawer(drawer, control);

    drawer.Shutdown();
    printer.Shutdown();
  }
  Expect("a second process claims the port", RunPeer(control), 0);
  {
    ControlObject again(L"second printer");
    CheckOpen(again, L"POSPrinter", L"Front", kPrinterNames, kPrinterNames.size());  // through the logical name
    ClaimAndEnable(again);
    again.ExpectCall("PrintNormal", L"PrintNormal", Args().I4(kReceipt).Bstr(L"Second open\n"), kSuccess);
    again.ExpectCall("CutPaper", L"CutPaper", Args().I4(100), kSuccess);
    again.Shutdown();
  }
  CoUninitialize();
  return client::Report();
}

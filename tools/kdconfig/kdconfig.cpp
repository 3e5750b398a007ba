// kdconfig: configures the KD-R310 printer and its cash drawers under the OPOS
// device keys and tests them through the service objects themselves, from a
// command prompt or an installer. Run "kdconfig help" for the commands.
//
// Devices are written into the 32-bit registry view, which both modules read
// (the 64-bit one after its own view); listing and removing look at both views.
// A printer's drawers are the drawers configured on the printer's port: they
// hang on its kick connector.
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- exit codes
enum Exit : int {
  // wmain hands these numbers back unchanged as the process exit code, and the text in Help lists
  // the same numbers for scripts and installers, so a change here has to be made there too.
  kOk = 0,
  kUsage = 1,            // the command line is wrong
  kConfiguration = 2,    // no such device, or the registry could not be written
  kServiceObject = 3,    // the service object could not be created, opened or claimed
  kOffline = 4,          // the printer is switched off, off line or not connected
  kDrawerNotOpened = 5,  // the kick went out but the drawer did not report open
  kDeviceError = 6,      // a call to the device failed (health check, printing)
};

// A device is a subkey of one of these two keys: the subkey's name is the device's name, and its
// default value holds the class that Ready creates. There is no trailing backslash; the code that
// builds a device path adds it.
constexpr wchar_t kPrinterBase[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter";
constexpr wchar_t kDrawerBase[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer";
constexpr wchar_t kPrinterProgId[] = L"KD-R310.POSPrinter";
// The class is all that tells the first drawer from the second in the registry: no other value of
// a drawer's key holds its number.
constexpr wchar_t kDrawer1ProgId[] = L"KD-R310.CashDrawer.1";
constexpr wchar_t kDrawer2ProgId[] = L"KD-R310.CashDrawer.2";

// OPOS values the tool uses.
constexpr LONG kStationReceipt = 2;
// The kProp values are property indexes for GetPropertyNumber and SetPropertyNumber. They are not
// results, though some of them are near the range of other constants here.
constexpr LONG kPropDeviceEnabled = 3;
constexpr LONG kPropPowerNotify = 13;
constexpr LONG kPropPowerState = 14;
// CheckPower turns these three states into kOffline once its waiting time is over.
constexpr LONG kPowerOff = 2002;
constexpr LONG kPowerOffline = 2003;
constexpr LONG kPowerOffOffline = 2004;
// The indexes above 1000000 are string properties: they go through ServiceObject::Text, the others
// through Property.
constexpr LONG kPropCheckHealthText = 1000001;
constexpr LONG kPropDeviceDescription = 1000002;
constexpr LONG kPropServiceObjectDescription = 1000004;
constexpr LONG kPropServiceObjectVersion = 8;
constexpr LONG kPropDrawerOpened = 1001;
constexpr LONG kPropCharacterSet = 8002;
constexpr LONG kPropCoverOpen = 8003;
constexpr LONG kPropRecEmpty = 8014;
constexpr LONG kPropRecLineChars = 8016;
constexpr LONG kPropRecNearEnd = 8021;
constexpr LONG kBarCodeCode128 = 110;
constexpr LONG kBarCodeQr = 204;
// OPOS gives such fixed choices negative values because a positive alignment is a distance from
// the left edge of the paper.
constexpr LONG kAlignCenter = -2;
constexpr LONG kTextNone = -11;
constexpr LONG kSuccess = 0;
// These two results are singled out from the other failures so that a printer without power ends
// in exit code 4 and not in 3 or 6.
constexpr LONG kOposNoHardware = 107;
constexpr LONG kOposOffline = 108;

// The map is built on the first call and kept, and the texts are literals, so the pointer stays
// valid for the whole run. A number that is not listed, such as the -1 of ServiceObject::Long,
// reads as "unknown result".
const wchar_t* ResultText(LONG result) {
  static const std::map<LONG, const wchar_t*> kTexts = {
      {0, L"success"},
      {101, L"the device is closed"},
      {102, L"the device is claimed by another application"},
      {103, L"the device is not claimed"},
      {104, L"the device is not configured (no service for it)"},
      {105, L"the device is not enabled"},
      {106, L"the call is not allowed"},
      {107, L"no hardware answers"},
      {108, L"the printer is off line or switched off"},
      {109, L"no such file"},
      {111, L"the device failed"},
      {112, L"the device did not answer in time"},
      {113, L"the device is busy"},
      {114, L"the printer reports a condition (cover open or paper out)"},
  };
  const auto found = kTexts.find(result);
  return found == kTexts.end() ? L"unknown result" : found->second;
}

// Messages go to stderr, so that stdout holds just the results of a command. The code is passed
// through, which lets a caller report and leave in one statement: return Fail(kUsage, ...).
int Fail(int code, const std::wstring& message) {
  std::fwprintf(stderr, L"kdconfig: %ls\n", message.c_str());
  return code;
}

// ---------------------------------------------------------------- command line
struct Options {
  // words[0] is the command and words[1] the device name. The commands that take a name insist on
  // exactly two words.
  std::vector<std::wstring> words;              // the command and its operands
  // Names are kept without their dashes. An option given twice keeps its last value, because Parse
  // assigns to the same entry.
  std::map<std::wstring, std::wstring> values;  // --name value
  // Has tells an option that was given with an empty value from one that was not given; Get with
  // its default fallback returns an empty text for both.
  bool Has(const wchar_t* name) const { return values.count(name) != 0; }
  std::wstring Get(const wchar_t* name, const std::wstring& fallback = {}) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
  }
};

// Options that stand alone. One that is not listed here takes the next word as its value, so a new
// switch has to be added or it would swallow the argument after it.
const wchar_t* const kFlagOptions[] = {L"reset"};

// Options may stand before, between or after the words. "kick Till --wait-ms 500" gives the words
// kick and Till and the value wait-ms = 500. The result is empty when the last option lacks its
// value; wmain then shows the help and returns kUsage.
std::optional<Options> Parse(int argc, wchar_t** argv) {
  Options options;
  // Starts at 1 because argv[0] is the program itself.
  for (int i = 1; i < argc; ++i) {
    std::wstring word = argv[i];
    // With start position 0, rfind can match at the very beginning only, which makes this a test
    // for the prefix.
    if (word.rfind(L"--", 0) != 0) {
      options.words.push_back(word);
      continue;
    }
    word = word.substr(2);
    bool flag = false;
    for (const wchar_t* f : kFlagOptions) flag = flag || word == f;
    if (flag) {
      // The text is a mere placeholder; a switch is asked for with Has.
      options.values[word] = L"1";
    } else if (i + 1 < argc) {
      // Stepping i here keeps the loop from taking the value as a further word.
      options.values[word] = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Accepts plain ASCII digits only: "9600" passes, while "-1", "9600 " and an empty text do not.
// The range is not looked at, and the text goes into the registry as it was typed.
bool IsNumber(const std::wstring& text) {
  if (text.empty()) return false;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// ---------------------------------------------------------------- registry
struct View {
  // Combined with the access rights when a key is opened or created, and passed by itself to
  // RegDeleteKeyExW.
  REGSAM flag;
  const wchar_t* name;
};
// Device::view and the lists of views point at these two constants, so such pointers need no owner
// and stay valid to the end of the program.
constexpr View kView32{KEY_WOW64_32KEY, L"32-bit view"};
constexpr View kView64{KEY_WOW64_64KEY, L"64-bit view"};

// On 32-bit Windows there is one registry view; a 64-bit system has two.
bool SystemIs64Bit() {
  // A 64-bit process can run on a 64-bit system only, so just the 32-bit build has to ask Windows.
  // If that question fails, the system counts as 32-bit.
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The views to look in: the 64-bit one first, as the 64-bit module does.
std::vector<const View*> Views() {
  // 32-bit Windows ignores the view flags, so both views would reach the same key. DeleteDevice
  // would then delete it in the first round and report "not found" in the second.
  if (!SystemIs64Bit()) return {&kView32};
  return {&kView64, &kView32};
}

// Owns one registry handle and closes it when it goes; copying is barred because two owners would
// close the same handle twice. Use an object for one Open or Create, since a second call would
// overwrite the handle. The other methods need a call that succeeded before them.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  // Opens a key that exists, below HKEY_LOCAL_MACHINE, and returns the Windows error code, with
  // ERROR_SUCCESS for success.
  LONG Open(const std::wstring& path, REGSAM access, const View& view) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | view.flag, &key_);
  }
  // Opens the key if it exists and otherwise creates it with any parents that are lacking, so
  // adding and changing a device can share WriteDevice. It asks for write access to
  // HKEY_LOCAL_MACHINE, which an ordinary user normally does not have.
  LONG Create(const std::wstring& path, const View& view) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | view.flag, nullptr,
                           &key_, nullptr);
  }
  std::optional<std::wstring> Text(const wchar_t* name) const {
    wchar_t data[512] = {};
    // One character of the zeroed buffer is held back, so the text ends in a zero even if the
    // registry data does not. That leaves room for 511 characters; a longer value makes the query
    // fail and counts as absent.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    // A value of another type, such as a number, is treated like a missing one.
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    return std::wstring(data);
  }
  LONG SetText(const wchar_t* name, const std::wstring& value) const {
    // The size is in bytes and includes the closing zero: "COM1" is 5 characters, so 10 bytes.
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  LONG DeleteValue(const wchar_t* name) const { return RegDeleteValueW(key_, name); }
  std::vector<std::wstring> Subkeys() const {
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // Set again in each round, because the call replaces the buffer size with the length of the
      // name it found. Registry key names have at most 255 characters, so the buffer holds any of
      // them with its zero.
      DWORD length = 256;
      if (RegEnumKeyExW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }
  std::vector<std::pair<std::wstring, std::wstring>> TextValues() const {
    std::vector<std::pair<std::wstring, std::wstring>> values;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumValueW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // The enumeration supplies the name alone and Text reads the data, so values that are not
      // strings drop out of the list.
      if (const auto text = Text(name)) values.emplace_back(name, *text);
    }
    return values;
  }

 private:
  HKEY key_ = nullptr;
};

// A copy of what a device's key held when Devices read it. It does not follow later writes, and
// the commands rely on that when they need a printer's former port after changing or deleting its
// key.
struct Device {
  std::wstring name;
  bool printer = false;
  // Texts as the registry has them, empty where the value is missing. Defaults are filled in where
  // they are used: by List for the display, by Ready for the class.
  std::wstring progId, port, baud, characterSet, lineChars;
  // Set by Devices to one of the two view constants, which is why List can use it without a test
  // for null.
  const View* view = nullptr;
};

// A view without the base key is skipped, so a system with no devices gives an empty list and not
// an error. A device key that cannot be opened is left out in the same way.
std::vector<Device> Devices(bool printers) {
  std::vector<Device> devices;
  for (const View* view : Views()) {
    Key base;
    if (base.Open(printers ? kPrinterBase : kDrawerBase, KEY_READ, *view) != ERROR_SUCCESS) continue;
    for (const std::wstring& name : base.Subkeys()) {
      bool seen = false;
      for (const Device& d : devices) seen = seen || d.name == name;
      if (seen) continue;  // the 64-bit view's key wins, as the 64-bit module takes it
      Key key;
      if (key.Open(std::wstring(printers ? kPrinterBase : kDrawerBase) + L"\\" + name, KEY_READ, *view) !=
          ERROR_SUCCESS) {
        continue;
      }
      Device device;
      device.name = name;
      device.printer = printers;
      // The empty name stands for the key's default value, where WriteDevice puts the class.
      device.progId = key.Text(L"").value_or(L"");
      device.port = key.Text(L"Port").value_or(L"");
      device.baud = key.Text(L"Baudrate").value_or(L"");
      device.characterSet = key.Text(L"DefaultCharacterSet").value_or(L"");
      device.lineChars = key.Text(L"RecLineChars").value_or(L"");
      device.view = view;
      devices.push_back(device);
    }
  }
  return devices;
}

// Registry key names ignore case, so the search does too. The device comes back with the spelling
// of the registry, and if both views hold the name, the one that Devices lists first is taken.
std::optional<Device> FindDevice(const std::wstring& name, bool printer) {
  for (Device& device : Devices(printer)) {
    if (_wcsicmp(device.name.c_str(), name.c_str()) == 0) return device;
  }
  return std::nullopt;
}

// Every view that holds a key of that device.
std::vector<const View*> ViewsOf(const std::wstring& path) {
  // The keys are opened just to learn whether they exist and are closed again at the end of each
  // round.
  std::vector<const View*> views;
  for (const View* view : Views()) {
    Key key;
    if (key.Open(path, KEY_READ, *view) == ERROR_SUCCESS) views.push_back(view);
  }
  return views;
}

// Windows lists its serial ports under this key with the driver's device name as the value name
// and the port, such as COM3, as its data; hence only the second half of each pair is kept. The
// order is that of the registry, not sorted.
std::vector<std::wstring> ComPorts() {
  std::vector<std::wstring> ports;
  Key map;
  if (map.Open(L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ, kView64) != ERROR_SUCCESS) return ports;
  for (const auto& [name, port] : map.TextValues()) ports.push_back(port);
  return ports;
}

// Writes one device key; the values not given keep what the key holds.
LONG WriteDevice(const std::wstring& path, const std::wstring& progId,
                 const std::map<std::wstring, std::wstring>& values) {
  // Writing stops at the first error and what was written before stays. Running the command again
  // is enough to complete the key, since Create also opens an existing one.
  Key key;
  LONG status = key.Create(path, kView32);
  if (status != ERROR_SUCCESS) return status;
  if ((status = key.SetText(L"", progId)) != ERROR_SUCCESS) return status;
  for (const auto& [name, value] : values) {
    if ((status = key.SetText(name.c_str(), value)) != ERROR_SUCCESS) return status;
  }
  // What OpenService needs and never uses: present with their usual text.
  for (const wchar_t* required : {L"Parity", L"Protocol"}) {
    // The text is written only where none is found, so a setting already there survives. If the
    // value exists, the second half is not evaluated and status keeps its ERROR_SUCCESS.
    if (!key.Text(required) && (status = key.SetText(required, L"None")) != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// Deletes the key in each view that has it; a copy left in the other view would still be listed as
// a device. The starting value is what the caller gets when no view holds the key. An error ends
// the loop, so the key may by then be gone from the first view.
LONG DeleteDevice(const std::wstring& path) {
  LONG result = ERROR_FILE_NOT_FOUND;
  for (const View* view : ViewsOf(path)) {
    Key parent;
    const std::wstring::size_type cut = path.rfind(L'\\');
    if (parent.Open(path.substr(0, cut), KEY_READ | KEY_WRITE, *view) != ERROR_SUCCESS) continue;
    // RegDeleteKeyExW takes the path from the root and the view as a separate argument. It refuses
    // a key that has subkeys.
    result = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view->flag, 0);
    if (result != ERROR_SUCCESS) return result;
  }
  return result;
}

// The devices that the installer wrote (and so removes again), one value
// "Class\\Name" each, in the 32-bit view as the devices are.
constexpr wchar_t kInstalledKey[] = L"SOFTWARE\\Keldar\\KD-R310\\Installed devices";
// Keys that the installer's devices may have created, innermost first: each
// goes when it is left empty.
constexpr const wchar_t* kParentKeys[] = {L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter",
                                          L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer",
                                          L"SOFTWARE\\OLEforRetail\\ServiceOPOS",
                                          L"SOFTWARE\\OLEforRetail",
                                          L"SOFTWARE\\Keldar\\KD-R310",
                                          L"SOFTWARE\\Keldar"};

// Empty means no subkeys and no values, and a default value counts as one. A key that is missing
// or cannot be read gives false, so callers that delete on true leave it alone.
bool KeyEmpty(const std::wstring& path, const View& view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view.flag, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  DWORD values = 0;
  const LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                       nullptr, nullptr, nullptr);
  // Closed before the answer is used, so the caller does not delete a key that is still open here.
  RegCloseKey(key);
  return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

void RemoveEmptyParents() {
  // The order of the list lets one pass clear a whole branch: once the two class keys are gone,
  // the key above them has become empty when its turn comes. A deletion that fails is ignored, and
  // the key's parents then stay as well because they are not empty.
  for (const wchar_t* path : kParentKeys) {
    for (const View* view : Views()) {
      if (KeyEmpty(path, *view)) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view->flag, 0);
    }
  }
}

// Windows allocates the text itself, so it is released with LocalFree. If Windows has no text for
// the number, the pointer stays null and the message is the number alone. On an English system, 5
// gives "Windows error 5 (Access is denied.)".
std::wstring ErrorText(LONG status) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  if (text) LocalFree(text);
  // System messages end with a line break, which would otherwise split the message before the
  // closing bracket.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return L"Windows error " + std::to_wstring(status) + (message.empty() ? L"" : L" (" + message + L")");
}

// ---------------------------------------------------------------- the service
// objects
class Variant {
 public:
  // Marks the variant as empty, so that VariantClear in the destructor is valid even if nothing is
  // ever put in. The other constructors run this one first.
  Variant() { VariantInit(&v); }
  explicit Variant(LONG value) : Variant() {
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
  }
  explicit Variant(const std::wstring& text) : Variant() {
    V_VT(&v) = VT_BSTR;
    // The variant owns this string, and VariantClear frees it.
    V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  // A typed null object for the third argument of OpenService, where OPOS expects the control
  // object that receives events. This tool has none: it polls properties instead.
  static Variant Nothing() {
    Variant nothing;
    V_VT(&nothing.v) = VT_DISPATCH;
    V_DISPATCH(&nothing.v) = nullptr;
    return nothing;
  }
  // Takes over the content and empties the source, so a string is freed once and not by both
  // destructors. Vectors of arguments depend on it, since copying is barred.
  Variant(Variant&& other) noexcept : v(other.v) { VariantInit(&other.v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v); }
  VARIANT v;
};

// Drives one service object through IDispatch, with its methods looked up by name. Create must
// succeed before any other call, as they use the pointer without a test. The commands keep it as a
// local variable, so it is released before wmain shuts COM down.
class ServiceObject {
 public:
  ServiceObject() = default;
  ServiceObject(const ServiceObject&) = delete;
  ServiceObject& operator=(const ServiceObject&) = delete;
  ~ServiceObject() {
    if (object_) {
      if (opened_) Call(L"Close");
      object_->Release();
    }
  }
  // Creates the object of progId; an error text when it cannot.
  std::optional<std::wstring> Create(const std::wstring& progId) {
    // Turns the readable class name into its identifier through the registry; the usual reason for
    // a failure is a class that was not registered.
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr)) return L"the class " + progId + L" is not registered (is the service object installed?)";
    // The service object is a DLL loaded into this process, so it has to be registered for the
    // same bitness as this tool.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object_));
    if (FAILED(hr)) {
      wchar_t text[64];
      std::swprintf(text, 64, L"0x%08lX", static_cast<unsigned long>(hr));
      return L"the service object " + progId + L" could not be created (" + text + L")";
    }
    return std::nullopt;
  }
  LONG Open(const std::wstring& deviceClass, const std::wstring& name) {
    std::vector<Variant> args;
    args.emplace_back(deviceClass);
    args.emplace_back(name);
    // The arguments are listed in the order of the method's signature: class, device name, control
    // object. Call reverses them.
    args.push_back(Variant::Nothing());
    const LONG result = Long(L"OpenService", std::move(args));
    // The destructor goes by this flag, so it must stay false when OpenService refuses.
    opened_ = result == kSuccess;
    return result;
  }
  // For methods that answer with a number. A call that fails or a method that does not exist
  // leaves no number, which becomes -1 and so cannot pass for the success code 0.
  LONG Long(const wchar_t* name, std::vector<Variant> args = {}) {
    Variant result = Call(name, std::move(args));
    return V_VT(&result.v) == VT_I4 ? V_I4(&result.v) : -1;
  }
  LONG Long(const wchar_t* name, LONG a) {
    std::vector<Variant> args;
    args.emplace_back(a);
    return Long(name, std::move(args));
  }
  LONG Property(LONG index) { return Long(L"GetPropertyNumber", index); }
  void SetProperty(LONG index, LONG value) {
    std::vector<Variant> args;
    args.emplace_back(index);
    args.emplace_back(value);
    Call(L"SetPropertyNumber", std::move(args));
  }
  std::wstring Text(LONG index) {
    std::vector<Variant> args;
    args.emplace_back(index);
    Variant result = Call(L"GetPropertyString", std::move(args));
    // A null BSTR is a valid way to express an empty string, and a std::wstring must not be built
    // from a null pointer, hence the second test.
    return V_VT(&result.v) == VT_BSTR && V_BSTR(&result.v) ? V_BSTR(&result.v) : L"";
  }
  // A call with one string passed by reference; the string as it came back.
  LONG WithTextRef(const wchar_t* name, std::wstring& text) {
    // held owns the string, and reference merely points at the place where it is stored. The
    // method may free that string and put a new one there; whichever is there at the end is freed
    // by held.
    Variant held(text);
    VARIANT reference;
    VariantInit(&reference);
    V_VT(&reference) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&reference) = &V_BSTR(&held.v);
    // Goes to Invoke directly: a single argument needs no reversing, and Call would pass the
    // string by value.
    Variant result = Invoke(name, &reference, 1);
    text = V_BSTR(&held.v) ? V_BSTR(&held.v) : L"";
    return V_VT(&result.v) == VT_I4 ? V_I4(&result.v) : -1;
  }
  Variant Call(const wchar_t* name, std::vector<Variant> args = {}) {
    std::vector<VARIANT> reversed;
    // IDispatch wants the last argument first: class, name, null becomes null, name, class. The
    // copies are shallow, so the strings still belong to args, which outlives the call; clearing
    // the copies here would free them twice.
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
    return Invoke(name, reversed.data(), static_cast<UINT>(reversed.size()));
  }

 private:
  Variant Invoke(const wchar_t* name, VARIANT* reversed, UINT count) {
    // Stays empty if the name is unknown or the call fails. No error is passed on from here; Long
    // and Text recognise the failure by the missing type.
    Variant result;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return result;
    // No named arguments are passed. Properties need no call type of their own, because OPOS
    // service objects offer them through methods such as GetPropertyNumber.
    DISPPARAMS params{reversed, nullptr, count, 0};
    UINT argError = 0;
    object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result.v, nullptr, &argError);
    return result;
  }

  // The one reference that CoCreateInstance gave, released in the destructor; null until Create
  // succeeds.
  IDispatch* object_ = nullptr;
  bool opened_ = false;
};

// Opens, claims and enables a configured device; the exit code and message when
// it fails.
int Ready(ServiceObject& object, const Device& device, LONG claimMs) {
  // A key without a class is tried as the printer or, for a drawer, as the first one.
  if (const auto error =
          object.Create(device.progId.empty() ? (device.printer ? kPrinterProgId : kDrawer1ProgId) : device.progId)) {
    return Fail(kServiceObject, *error);
  }
  // OpenService is given the same class words that end the two base keys.
  const wchar_t* deviceClass = device.printer ? L"POSPrinter" : L"CashDrawer";
  LONG result = object.Open(deviceClass, device.name);
  if (result != kSuccess) {
    return Fail(kServiceObject,
                L"cannot open " + device.name + L": " + ResultText(result) + L" (" + std::to_wstring(result) + L")");
  }
  // claimMs is how long to wait, in milliseconds, for another application to let go of the device.
  result = object.Long(L"Claim", claimMs);
  // Handled apart from the other claim errors so that a script can tell a printer without power,
  // exit code 4, from trouble with the setup, exit code 3.
  if (result == kOposNoHardware || result == kOposOffline) {
    return Fail(kOffline, L"the printer on " + device.port + L" (" + device.name +
                              L") is switched off or not connected: " + ResultText(result) + L" (" +
                              std::to_wstring(result) + L")");
  }
  if (result != kSuccess) {
    return Fail(result == kOposOffline ? kOffline : kServiceObject, L"cannot claim " + device.name + L" on " +
                                                                        device.port + L": " + ResultText(result) +
                                                                        L" (" + std::to_wstring(result) + L")");
  }
  // OPOS allows PowerNotify to be changed only while the device is disabled, so this has to come
  // before DeviceEnabled.
  object.SetProperty(kPropPowerNotify, 1);
  object.SetProperty(kPropDeviceEnabled, 1);
  return kOk;
}

// The power state after enabling, as the service object reports it once it has
// heard the line: the printer answers its status request at once when it is
// there.
int CheckPower(ServiceObject& object, const Device& device) {
  LONG power = 0;
  // Asks up to 40 times with 50 ms between, so about two seconds at most. The value 2001 ends the
  // wait at once; the others, even "off", are given the full time because the printer's answer may
  // still be on its way.
  for (int i = 0; i < 40; ++i) {
    power = object.Property(kPropPowerState);
    if (power == 2001) return kOk;
    Sleep(50);
  }
  // Judged by the last reading. Any other value is let through, so a device that does not tell its
  // power state is not refused here, and the calls that follow decide.
  if (power == kPowerOff || power == kPowerOffline || power == kPowerOffOffline) {
    return Fail(kOffline, L"the printer " + device.name + L" on " + device.port +
                              L" is switched off, off line or not connected (PowerState " + std::to_wstring(power) +
                              L")");
  }
  return kOk;
}

const wchar_t* YesNo(LONG value) { return value ? L"yes" : L"no"; }

// ---------------------------------------------------------------- commands
int List() {
  std::wprintf(L"Printers:\n");
  const auto printers = Devices(true);
  if (printers.empty()) std::wprintf(L"  (none)\n");
  for (const Device& d : printers) {
    // A missing character set or line length is shown as 437 or 42. This is for display only:
    // nothing is written to the key.
    std::wprintf(L"  %ls  port %ls  baud %ls  character set %ls  line %ls  [%ls]\n", d.name.c_str(), d.port.c_str(),
                 d.baud.c_str(), d.characterSet.empty() ? L"437" : d.characterSet.c_str(),
                 d.lineChars.empty() ? L"42" : d.lineChars.c_str(), d.view->name);
  }
  std::wprintf(L"Cash drawers:\n");
  const auto drawers = Devices(false);
  if (drawers.empty()) std::wprintf(L"  (none)\n");
  for (const Device& d : drawers) {
    // Any class but the second drawer's counts as drawer 1, an empty one included.
    // AddOrChangePrinter decides in the same way.
    const wchar_t* number = d.progId == kDrawer2ProgId ? L"2" : L"1";
    std::wprintf(L"  %ls  port %ls  baud %ls  drawer %ls  [%ls]\n", d.name.c_str(), d.port.c_str(), d.baud.c_str(),
                 number, d.view->name);
  }
  std::wprintf(L"COM ports:\n");
  const auto ports = ComPorts();
  if (ports.empty()) std::wprintf(L"  (none found)\n");
  for (const std::wstring& port : ports) std::wprintf(L"  %ls\n", port.c_str());
  return kOk;
}

// --port, --baud, --charset and --line-chars checked; the printer's values to
// write.
std::optional<std::map<std::wstring, std::wstring>> PrinterValues(const Options& options, int& code) {
  // Holds just the options that were given. WriteDevice leaves values alone that are not in the
  // map, which is how "set NAME --baud 19200" keeps the port and the character set.
  std::map<std::wstring, std::wstring> values;
  // Set in advance for all the early returns below; it becomes kOk once every option has passed.
  code = kUsage;
  if (options.Has(L"port")) values[L"Port"] = options.Get(L"port");
  if (options.Has(L"baud")) {
    // The comma prints the message, drops the code that Fail returns and makes the empty optional
    // the result. The caller gets the code through the reference.
    if (!IsNumber(options.Get(L"baud"))) return Fail(kUsage, L"--baud takes a number"), std::nullopt;
    values[L"Baudrate"] = options.Get(L"baud");
  }
  if (options.Has(L"charset")) {
    if (!IsNumber(options.Get(L"charset"))) return Fail(kUsage, L"--charset takes a code page or 997"), std::nullopt;
    values[L"DefaultCharacterSet"] = options.Get(L"charset");
  }
  if (options.Has(L"line-chars")) {
    const std::wstring chars = options.Get(L"line-chars");
    // The digits are tested first because _wtoi stops at the first other character and would take
    // "42x" for 42. Both 0 and 57 are refused, and so is a number too large for an int, which
    // _wtoi turns into the largest one.
    if (!IsNumber(chars) || _wtoi(chars.c_str()) < 1 || _wtoi(chars.c_str()) > 56) {
      return Fail(kUsage,
                  L"--line-chars takes 1 to 56 (up to 42 in font A, 43 "
                  L"to 56 in font B)"),
             std::nullopt;
    }
    values[L"RecLineChars"] = chars;
  }
  code = kOk;
  return values;
}

int WriteDrawer(const std::wstring& name, const wchar_t* progId, const std::wstring& port, const std::wstring& baud,
                const std::wstring& openLevel) {
  std::map<std::wstring, std::wstring> values{{L"Port", port}, {L"Baudrate", baud}};
  // Without an open level the value is not written, so a drawer that exists keeps its own. The
  // caller has already limited the text to high, low or empty.
  if (!openLevel.empty()) values[L"CDOpenStatus"] = openLevel == L"high" ? L"1" : L"0";
  const LONG status = WriteDevice(std::wstring(kDrawerBase) + L"\\" + name, progId, values);
  if (status != ERROR_SUCCESS)
    return Fail(kConfiguration, L"cannot write the drawer " + name + L": " + ErrorText(status));
  std::wprintf(L"drawer %ls on %ls (%ls)\n", name.c_str(), port.c_str(), progId);
  return kOk;
}

// Every check of the options comes before the first write, so a wrong command line leaves the
// registry as it was. The printer is written first, then the drawers already on its port, then
// those named in the command.
int AddOrChangePrinter(const Options& options, bool adding) {
  if (options.words.size() != 2) return Fail(kUsage, L"name the printer: kdconfig add NAME --port COMn ...");
  const std::wstring& name = options.words[1];
  // A snapshot from before the write: its port is the old one, by which the drawers are found
  // further down.
  const auto existing = FindDevice(name, true);
  if (adding && existing)
    return Fail(kConfiguration, L"the printer " + name + L" exists already; use set to change it");
  if (!adding && !existing) return Fail(kConfiguration, L"no printer " + name + L" is configured");
  int code = kOk;
  auto values = PrinterValues(options, code);
  if (!values) return code;
  if (adding) {
    if (!values->count(L"Port")) return Fail(kUsage, L"add needs --port COMn");
    // A default for new printers only. With set, a missing --baud means that the present speed
    // stays.
    if (!values->count(L"Baudrate")) (*values)[L"Baudrate"] = L"9600";
  }
  const std::wstring openLevel = options.Get(L"open-level");
  if (!openLevel.empty() && openLevel != L"high" && openLevel != L"low") {
    return Fail(kUsage,
                L"--open-level takes high or low: the drawer sensor's "
                L"level when a drawer is open");
  }
  // existing is used only if no port was given, and that can happen with set alone, where the
  // printer was found above; add has already insisted on a port.
  const std::wstring port = values->count(L"Port") ? (*values)[L"Port"] : existing->port;
  const std::wstring baud = values->count(L"Baudrate") ? (*values)[L"Baudrate"] : existing->baud;
  const LONG status = WriteDevice(std::wstring(kPrinterBase) + L"\\" + name, kPrinterProgId, *values);
  if (status != ERROR_SUCCESS)
    return Fail(kConfiguration, L"cannot write the printer " + name + L": " + ErrorText(status));
  std::wprintf(L"printer %ls on %ls at %ls baud\n", name.c_str(), port.c_str(), baud.c_str());
  // Its drawers follow the printer's line.
  if (!adding) {
    // The drawers still carry the old port, so they are compared with that. With "set NAME --port
    // COM3" for a printer on COM1, the drawers on COM1 are rewritten to COM3. Devices returns a
    // finished list, so writing inside the loop does not disturb it.
    for (const Device& drawer : Devices(false)) {
      if (_wcsicmp(drawer.port.c_str(), existing->port.c_str()) != 0) continue;
      // WriteDrawer replaces the class too, so it has to be carried over or the second drawer
      // would turn into the first.
      const wchar_t* progId = drawer.progId == kDrawer2ProgId ? kDrawer2ProgId : kDrawer1ProgId;
      if ((code = WriteDrawer(drawer.name, progId, port, baud, openLevel)) != kOk) return code;
    }
  }
  // A drawer name that exists already is rewritten with this port, speed and class, so the same
  // option also turns drawer 2 into drawer 1.
  if (options.Has(L"drawer1") &&
      (code = WriteDrawer(options.Get(L"drawer1"), kDrawer1ProgId, port, baud, openLevel)) != kOk) {
    return code;
  }
  if (options.Has(L"drawer2") &&
      (code = WriteDrawer(options.Get(L"drawer2"), kDrawer2ProgId, port, baud, openLevel)) != kOk) {
    return code;
  }
  return kOk;
}

int Remove(const Options& options) {
  if (options.words.size() != 2) return Fail(kUsage, L"name the printer or drawer: kdconfig remove NAME");
  const std::wstring& name = options.words[1];
  // Printers are looked up first: if a printer and a drawer share a name, the printer and the
  // drawers on its port go. The copy in printer still has the port after the key is deleted.
  if (const auto printer = FindDevice(name, true)) {
    LONG status = DeleteDevice(std::wstring(kPrinterBase) + L"\\" + printer->name);
    if (status != ERROR_SUCCESS) return Fail(kConfiguration, L"cannot remove " + name + L": " + ErrorText(status));
    std::wprintf(L"removed printer %ls\n", printer->name.c_str());
    // If one of these deletions fails, the printer is already gone; the drawers that remain can
    // still be removed by their own names.
    for (const Device& drawer : Devices(false)) {
      if (_wcsicmp(drawer.port.c_str(), printer->port.c_str()) != 0) continue;
      status = DeleteDevice(std::wstring(kDrawerBase) + L"\\" + drawer.name);
      if (status != ERROR_SUCCESS)
        return Fail(kConfiguration, L"cannot remove " + drawer.name + L": " + ErrorText(status));
      std::wprintf(L"removed drawer %ls\n", drawer.name.c_str());
    }
    return kOk;
  }
  if (const auto drawer = FindDevice(name, false)) {
    const LONG status = DeleteDevice(std::wstring(kDrawerBase) + L"\\" + drawer->name);
    if (status != ERROR_SUCCESS) return Fail(kConfiguration, L"cannot remove " + name + L": " + ErrorText(status));
    std::wprintf(L"removed drawer %ls\n", drawer->name.c_str());
    return kOk;
  }
  return Fail(kConfiguration, L"no printer or drawer " + name + L" is configured");
}

// code is meaningful to the caller only when the result is empty: kUsage for a wrong number of
// words, kConfiguration for an unknown name. On success it still holds kConfiguration, so callers
// overwrite it with the result of Ready.
std::optional<Device> Configured(const Options& options, bool printer, int& code) {
  code = kUsage;
  if (options.words.size() != 2) {
    Fail(kUsage, std::wstring(L"name the ") + (printer ? L"printer" : L"drawer"));
    return std::nullopt;
  }
  auto device = FindDevice(options.words[1], printer);
  code = kConfiguration;
  if (!device) {
    Fail(kConfiguration, std::wstring(L"no ") + (printer ? L"printer " : L"drawer ") + options.words[1] +
                             L" is configured (kdconfig list shows the devices)");
  }
  return device;
}

// what is the middle of the sentence "the test page's ... failed". A printer that goes off line
// while printing gives exit code 4, any other failure 6.
int PrintStep(const wchar_t* what, LONG result) {
  if (result == kSuccess) return kOk;
  return Fail(result == kOposOffline ? kOffline : kDeviceError, std::wstring(L"the test page's ") + what +
                                                                    L" failed: " + ResultText(result) + L" (" +
                                                                    std::to_wstring(result) + L")");
}

int TestPage(const Options& options) {
  int code = kOk;
  const auto device = Configured(options, true, code);
  if (!device) return code;
  ServiceObject printer;
  if ((code = Ready(printer, *device, 2000)) != kOk) return code;
  // Checked before the first print call, so that a printer without power is reported as such and
  // not as a failed print.
  if ((code = CheckPower(printer, *device)) != kOk) return code;
  // The properties are read before printing starts, so the page shows the state in which the test
  // found the printer.
  const LONG characterSet = printer.Property(kPropCharacterSet);
  const std::wstring description = printer.Text(kPropDeviceDescription);
  const std::wstring service = printer.Text(kPropServiceObjectDescription);
  const LONG version = printer.Property(kPropServiceObjectVersion);
  const LONG cover = printer.Property(kPropCoverOpen);
  const LONG empty = printer.Property(kPropRecEmpty);
  const LONG nearEnd = printer.Property(kPropRecNearEnd);
  const LONG lineChars = printer.Property(kPropRecLineChars);
  const std::wstring qrData = L"KD-R310 test page " + device->name;
  // OPOS escape sequences: cA centres, bC is bold, 2C is double width and N returns to normal. The
  // hexadecimal escape ends at the bar, which is not a hexadecimal digit.
  std::wstring page = L"\x1b|cA\x1b|bC\x1b|2CKD-R310 test page\x1b|N\n";
  page += L"Device: " + device->name + L"\n";
  page += L"Port: " + device->port + L" at " + device->baud + L" baud\n";
  page += L"Printer: " + description + L"\n";
  // An OPOS version packs three numbers into one: 1014002 gives 1014002 / 1000000 = 1, then 1014 %
  // 1000 = 14, then 2, printed as 1.14.2.
  page += L"Service object: " + service + L" " + std::to_wstring(version / 1000000) + L"." +
          std::to_wstring(version / 1000 % 1000) + L"." + std::to_wstring(version % 1000) + L"\n";
  page += L"Character set: " + std::to_wstring(characterSet) + L", " + std::to_wstring(lineChars) + L" characters\n";
  page += L"Cover open: " + std::wstring(YesNo(cover)) + L", paper empty: " + YesNo(empty) + L", near end: " +
          YesNo(nearEnd) + L"\n";
  // Umlauts, accents and the euro sign show on paper whether the character set suits them. The
  // escapes keep the text independent of the encoding of the source file.
  page +=
      L"Text: \u00c4\u00d6\u00dc \u00e4\u00f6\u00fc \u00df \u00e9\u00e8 "
      L"\u00e7 \u00f1 \u20ac\n";
  // The arguments are built in a lambda that is called on the spot, because an initialiser list
  // would have to copy the variants and they can only be moved.
  if ((code = PrintStep(L"text", printer.Long(L"PrintNormal", [&] {
         std::vector<Variant> args;
         args.emplace_back(kStationReceipt);
         args.emplace_back(page);
         return args;
       }()))) != kOk) {
    return code;
  }
  // The order is that of the OPOS method PrintBarCode: station, data, symbology, height, width,
  // alignment, text position. Both codes are centred and have no readable text beside them.
  const auto barCode = [&](const std::wstring& data, LONG symbology, LONG height, LONG width) {
    std::vector<Variant> args;
    args.emplace_back(kStationReceipt);
    args.emplace_back(data);
    args.emplace_back(symbology);
    args.emplace_back(height);
    args.emplace_back(width);
    args.emplace_back(kAlignCenter);
    args.emplace_back(kTextNone);
    return printer.Long(L"PrintBarCode", std::move(args));
  };
  if ((code = PrintStep(L"bar code", barCode(L"KD-R310-TEST", kBarCodeCode128, 80, 400))) != kOk) return code;
  if ((code = PrintStep(L"QR code", barCode(qrData, kBarCodeQr, 200, 200))) != kOk) return code;
  std::vector<Variant> end;
  end.emplace_back(kStationReceipt);
  // The sequence fP feeds the paper to the cutter and cuts it, so it has to be the last thing
  // printed.
  end.emplace_back(std::wstring(L"\x1b|cAEnd of the test page\n\x1b|fP"));
  if ((code = PrintStep(L"cut", printer.Long(L"PrintNormal", std::move(end)))) != kOk) return code;
  std::wprintf(L"test page printed on %ls (%ls)\n", device->name.c_str(), device->port.c_str());
  return kOk;
}

int Kick(const Options& options) {
  int code = kOk;
  // Looks among the drawers only, so the name of a printer is refused here.
  const auto device = Configured(options, false, code);
  if (!device) return code;
  ServiceObject drawer;
  if ((code = Ready(drawer, *device, 2000)) != kOk) return code;
  // Success means that the kick was sent. Whether the drawer moved is learned from its sensor
  // below.
  const LONG result = drawer.Long(L"OpenDrawer");
  if (result != kSuccess) {
    return Fail(result == kOposOffline ? kOffline : kDeviceError, L"the drawer " + device->name +
                                                                      L" could not be kicked: " + ResultText(result) +
                                                                      L" (" + std::to_wstring(result) + L")");
  }
  const int waitMs = options.Has(L"wait-ms") ? _wtoi(options.Get(L"wait-ms").c_str()) : 3000;
  // The limit is included, so the sensor is asked at least once even with --wait-ms 0. The default
  // of 3000 gives up to 61 readings, at 0, 50 and so on to 3000 ms; the time that the calls
  // themselves take is not counted.
  for (int waited = 0; waited <= waitMs; waited += 50) {
    // Compared with 1 and not just tested for nonzero, because a failed property call gives -1 and
    // would otherwise pass for an open drawer.
    if (drawer.Property(kPropDrawerOpened) == 1) {
      std::wprintf(L"drawer %ls opened (DrawerOpened 1)\n", device->name.c_str());
      return kOk;
    }
    Sleep(50);
  }
  return Fail(kDrawerNotOpened, L"the drawer " + device->name + L" was kicked but did not report open within " +
                                    std::to_wstring(waitMs) + L" ms (is it locked, jammed or not connected?)");
}

// A device of either kind by name, printers first.
std::optional<Device> AnyDevice(const Options& options, int& code) {
  // As with Configured, code counts only when the result is empty. When a device is found it still
  // says kUsage, and the callers replace it with the result of Ready.
  code = kUsage;
  if (options.words.size() != 2) return Fail(kUsage, L"name the printer or drawer"), std::nullopt;
  if (auto printer = FindDevice(options.words[1], true)) return printer;
  if (auto drawer = FindDevice(options.words[1], false)) return drawer;
  code = kConfiguration;
  Fail(kConfiguration, L"no printer or drawer " + options.words[1] + L" is configured");
  return std::nullopt;
}

int Health(const Options& options) {
  int code = kOk;
  const auto device = AnyDevice(options, code);
  if (!device) return code;
  // A text that is no number becomes 0 and is refused by the next line, before the device is
  // touched. The interactive level 3 of OPOS is not offered.
  const LONG level = options.Has(L"level") ? _wtoi(options.Get(L"level").c_str()) : 1;
  if (level != 1 && level != 2) return Fail(kUsage, L"--level takes 1 (internal) or 2 (external)");
  ServiceObject object;
  if ((code = Ready(object, *device, 2000)) != kOk) return code;
  const LONG result = object.Long(L"CheckHealth", level);
  // CheckHealth leaves its findings in this property, so it is read right after the call. It is
  // printed even when the check failed, since it says what was found.
  const std::wstring text = object.Text(kPropCheckHealthText);
  std::wprintf(L"%ls: %ls\n", device->name.c_str(), text.c_str());
  if (result == kSuccess) return kOk;
  return Fail(result == kOposOffline ? kOffline : kDeviceError, L"the health check of " + device->name + L" failed: " +
                                                                    ResultText(result) + L" (" +
                                                                    std::to_wstring(result) + L")");
}

int Statistics(const Options& options) {
  int code = kOk;
  const auto device = AnyDevice(options, code);
  if (!device) return code;
  ServiceObject object;
  if ((code = Ready(object, *device, 2000)) != kOk) return code;
  // With --reset the statistics are cleared and not shown, so whoever needs the figures has to run
  // the command without it first.
  if (options.Has(L"reset")) {
    std::vector<Variant> all;
    all.emplace_back(std::wstring());
    const LONG result = object.Long(L"ResetStatistics", std::move(all));
    if (result != kSuccess) {
      return Fail(kDeviceError, L"the statistics could not be reset: " + std::wstring(ResultText(result)));
    }
    std::wprintf(L"statistics of %ls reset\n", device->name.c_str());
    return kOk;
  }
  std::wstring statistics;
  // The same string carries the request to the service object and the statistics back, hence the
  // call by reference.
  const LONG result = object.WithTextRef(L"RetrieveStatistics", statistics);
  if (result != kSuccess) {
    return Fail(kDeviceError, L"the statistics could not be read: " + std::wstring(ResultText(result)));
  }
  std::wprintf(L"%ls\n", statistics.c_str());
  return kOk;
}

std::wstring FileVersion(const std::wstring& path) {
  DWORD handle = 0;
  // Zero means that the file has no version information or cannot be read.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return L"(no version)";
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return L"(no version)";
  wchar_t* text = nullptr;
  UINT length = 0;
  // Reads the version text from the block for US English with Unicode. A file that has its texts
  // under another language gives "(no version)".
  if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&text),
                      &length)) {
    return L"(no version)";
  }
  // text points into block, so it is copied into the returned string before block is freed.
  return text;
}

int Version() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wprintf(L"kdconfig %ls (%d-bit)\n", FileVersion(self).c_str(), static_cast<int>(sizeof(void*) * 8));
  wchar_t path[MAX_PATH] = {};
  // RegQueryValueW counts in bytes, not in characters, so the size of the whole array is right
  // here.
  LONG size = sizeof(path);
  // The default value of this key is the path of the registered DLL. The process sees the
  // registrations for its own bitness, which is why the message below names it. No object is
  // created, so this works without COM being started.
  if (RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{922E8127-9618-457C-9F0D-F09E88BBAFF9}\\InProcServer32", path,
                     &size) == ERROR_SUCCESS) {
    std::wprintf(L"service objects %ls: %ls\n", FileVersion(path).c_str(), path);
  } else {
    std::wprintf(L"service objects: not registered for %d-bit programs\n", static_cast<int>(sizeof(void*) * 8));
  }
  return kOk;
}

// The installer's devices: each one that is not configured yet is written with
// the given settings and noted as the product's (--product, the installer's
// product code); one that is configured already stays exactly as it is. A
// device that an earlier version of the product noted is taken over by this
// one, so that the earlier version's removal during a major upgrade leaves it;
// one configured by hand or by this tool stays nobody's.
int InstallDevices(const Options& options) {
  const std::wstring port = options.Get(L"port", L"COM1");
  const std::wstring baud = options.Get(L"baud", L"9600");
  const std::wstring characterSet = options.Get(L"charset", L"997");
  const std::wstring product = options.Get(L"product", L"installer");
  if (!IsNumber(baud) || !IsNumber(characterSet)) return Fail(kUsage, L"--baud and --charset take numbers");
  struct Wanted {
    std::wstring name;
    bool printer;
    const wchar_t* progId;
  };
  const Wanted wanted[] = {{options.Get(L"printer"), true, kPrinterProgId},
                           {options.Get(L"drawer1"), false, kDrawer1ProgId},
                           {options.Get(L"drawer2"), false, kDrawer2ProgId}};
  Key installed;
  // Created before any device is written, so a registry that cannot be written stops the command
  // with no device left behind without a note.
  LONG status = installed.Create(kInstalledKey, kView32);
  if (status != ERROR_SUCCESS) return Fail(kConfiguration, L"cannot note the installed devices: " + ErrorText(status));
  for (const Wanted& device : wanted) {
    // An option that was not given leaves the name empty, and that device is simply not wanted.
    if (device.name.empty()) continue;
    const std::wstring kind = device.printer ? L"POSPrinter" : L"CashDrawer";
    const std::wstring note = kind + L"\\" + device.name;
    if (FindDevice(device.name, device.printer)) {
      // Only a note that exists is changed. If product A noted the device and B installs now, the
      // note says B, and A's removal, which looks for A, passes it by. A device without a note
      // gets none.
      if (installed.Text(note.c_str())) installed.SetText(note.c_str(), product);
      std::wprintf(L"%ls %ls is configured already: kept as it is\n", kind.c_str(), device.name.c_str());
      continue;
    }
    std::map<std::wstring, std::wstring> values{{L"Port", port}, {L"Baudrate", baud}};
    if (device.printer) values[L"DefaultCharacterSet"] = characterSet;
    status = WriteDevice(std::wstring(device.printer ? kPrinterBase : kDrawerBase) + L"\\" + device.name, device.progId,
                         values);
    // Noted only after the device was written, so a failed write leaves no note. Devices done in
    // earlier rounds stay, with their notes, when a later one fails.
    if (status == ERROR_SUCCESS) status = installed.SetText(note.c_str(), product);
    if (status != ERROR_SUCCESS)
      return Fail(kConfiguration, L"cannot write " + device.name + L": " + ErrorText(status));
    std::wprintf(L"%ls %ls on %ls at %ls baud\n", kind.c_str(), device.name.c_str(), port.c_str(), baud.c_str());
  }
  return kOk;
}

// Removes the devices that the product (--product) noted, its notes of them and
// the keys they leave empty; devices configured otherwise, or taken over by a
// newer version, stay.
int UninstallDevices(const Options& options) {
  const std::wstring product = options.Get(L"product", L"installer");
  // The names are collected before anything is deleted, because the values are enumerated by index
  // and deleting in between would shift those that follow.
  std::vector<std::wstring> noted;
  {
    Key installed;
    if (installed.Open(kInstalledKey, KEY_READ, kView32) == ERROR_SUCCESS) {
      for (const auto& [name, value] : installed.TextValues()) {
        if (value == product) noted.push_back(name);
      }
    }
  }
  {
    Key installed;
    installed.Open(kInstalledKey, KEY_READ | KEY_WRITE, kView32);
    for (const std::wstring& entry : noted) {
      const std::wstring::size_type cut = entry.find(L'\\');
      // An entry without a backslash has no class and could not be turned into a path, so it is
      // passed over.
      if (cut == std::wstring::npos) continue;
      const bool printer = entry.substr(0, cut) == L"POSPrinter";
      // The cut keeps the backslash: from "CashDrawer\Till" it leaves "\Till", which joins
      // directly to the base key.
      const std::wstring path = std::wstring(printer ? kPrinterBase : kDrawerBase) + entry.substr(cut);
      if (DeleteDevice(path) == ERROR_SUCCESS) std::wprintf(L"removed %ls\n", entry.c_str());
      // The note goes even if the device was already removed by hand; otherwise it would keep this
      // key from becoming empty.
      installed.DeleteValue(entry.c_str());
    }
  }
  // Notes of another product keep the key. This has to come before RemoveEmptyParents, whose list
  // has the parents of this key but not the key itself.
  if (KeyEmpty(kInstalledKey, kView32)) RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstalledKey, kView32.flag, 0);
  RemoveEmptyParents();
  return kOk;
}

int Help() {
  // The text is itself the format string, so a percent sign added to it would have to be doubled.
  std::wprintf(
      L"kdconfig: configure and test the KD-R310 printer and its cash drawers\n"
      L"\n"
      L"  kdconfig list                          devices configured, and the "
      L"COM ports\n"
      L"  kdconfig add NAME --port COMn [--baud 9600] [--charset 437] "
      L"[--line-chars 42]\n"
      L"                    [--drawer1 NAME] [--drawer2 NAME] [--open-level "
      L"low|high]\n"
      L"                                         add a printer and its drawers "
      L"(--open-level:\n"
      L"                                         the sensor's level when a "
      L"drawer is open)\n"
      L"  kdconfig set NAME [--port COMn] [--baud N] [--charset N] "
      L"[--line-chars N]\n"
      L"                    [--drawer1 NAME] [--drawer2 NAME]\n"
      L"                                         change a printer (its drawers "
      L"follow its port)\n"
      L"  kdconfig remove NAME                   remove a printer and its "
      L"drawers, or one drawer\n"
      L"  kdconfig test NAME                     print a test page: text, a "
      L"bar code, a QR code,\n"
      L"                                         the printer's identity and "
      L"status\n"
      L"  kdconfig kick DRAWER [--wait-ms 3000]  open a drawer and report "
      L"whether it opened\n"
      L"  kdconfig health NAME [--level 1|2]     run CheckHealth\n"
      L"  kdconfig stats NAME [--reset]          show (or reset) the "
      L"statistics\n"
      L"  kdconfig version                       versions of the tool and the "
      L"service objects\n"
      L"\n"
      L"For the installer:\n"
      L"  kdconfig install-devices --printer NAME [--drawer1 NAME] [--drawer2 "
      L"NAME] [--port COM1]\n"
      L"                    [--baud 9600] [--charset 997]\n"
      L"                                         add the devices that are not "
      L"configured yet\n"
      L"  kdconfig uninstall-devices             remove the devices "
      L"install-devices added\n"
      L"\n"
      L"Exit codes: 0 done, 1 wrong command line, 2 no such device or registry "
      L"not written,\n"
      L"3 service object not created, opened or claimed, 4 printer off or off "
      L"line,\n"
      L"5 drawer did not open, 6 device call failed.\n");
  return kOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto options = Parse(argc, argv);
  // Without a command the help is shown as well, but the exit code is kUsage, while the help
  // command returns kOk.
  if (!options || options->words.empty()) {
    Help();
    return kUsage;
  }
  const std::wstring& command = options->words[0];
  if (command == L"help" || command == L"/?") return Help();
  // The commands from here to uninstall-devices work on the registry and on files alone, so they
  // run before COM is started.
  if (command == L"list") return List();
  if (command == L"add") return AddOrChangePrinter(*options, true);
  if (command == L"set") return AddOrChangePrinter(*options, false);
  if (command == L"remove") return Remove(*options);
  if (command == L"version") return Version();
  if (command == L"install-devices") return InstallDevices(*options);
  if (command == L"uninstall-devices") return UninstallDevices(*options);
  // Ends COM when wmain returns. By then the command has returned and its ServiceObject has been
  // released, which has to happen while COM is still running.
  struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
  } com;
  if (command == L"test") return TestPage(*options);
  if (command == L"kick") return Kick(*options);
  if (command == L"health") return Health(*options);
  if (command == L"stats") return Statistics(*options);
  return Fail(kUsage, L"unknown command " + command + L" (kdconfig help lists the commands)");
}

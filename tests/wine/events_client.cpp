// A client that takes the events of the printer and both drawers as an OPOS control
// object does: its own IDispatch (event_sink.h) goes to OpenService, and every event
// must arrive on this thread, with the control's argument types, in order, never while
// frozen and never after ReleaseDevice or CloseService.
//   kd_events_client.exe CONTROL   (CONTROL: the simulated printer's control channel;
//                                   its received bytes lie beside it)
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>
#include <string>
#include <vector>

#include "client_support.h"
#include "event_sink.h"

namespace {

using client::Arg;
using client::Check;
using client::Expect;

// Path of the control channel. main sets it before anything talks to the simulator, and Received
// looks for its file in the same folder.
std::wstring g_control;

std::string List(const std::vector<LONG>& values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text.push_back(',');
    text.append(std::to_string(values[i]));
  }
  text.push_back('}');
  return text;
}

void ExpectList(const std::string& what, const std::vector<LONG>& actual, const std::vector<LONG>& expected) {
  Check(what, actual == expected, "got " + List(actual) + ", expected " + List(expected));
}

// ---------------------------------------------------------------- the simulated printer
void Simulator(const char* line) { client::Simulator(g_control, line); }

// Everything the simulated printer has received so far.
std::string Received() {
  // Keeps the path up to and including the last backslash. Without a backslash, npos + 1 wraps to
  // 0 and the bare file name remains.
  const std::wstring path = g_control.substr(0, g_control.find_last_of(L'\\') + 1) + L"received.bin";
  // Write sharing lets the open succeed while another process still has the file open for writing.
  // A file that cannot be opened counts as no bytes, so a polling caller just tries again.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// The printer reads at its line rate: waits until the text has reached it.
bool Reached(const std::string& text) {
  // Rereads the whole file on each try, so text from earlier tests is found too. Lines to wait for
  // therefore need a prefix of their own.
  return client::Eventually([&] { return Received().find(text) != std::string::npos; });
}

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// ---------------------------------------------------------------- calls as a control makes them
constexpr std::pair<const wchar_t*, const wchar_t*> kFallbacks[] = {
    {L"ClaimDevice", L"Claim"}, {L"CloseService", L"Close"}, {L"ReleaseDevice", L"Release"}};

// Ties one service object to the sink that receives its events. Call does the work for Get, Set
// and the life cycle, while the life cycle methods also switch the sink between accepting and
// refusing.
class Device {
 public:
  Device(const wchar_t* progId, sink::Device kind) : events(kind), kind_(kind) {
    CLSID clsid;
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(progId, &clsid)) &&
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
      // Only the IDispatch pointer is kept. If creation or this query fails, object_ stays null
      // and operator bool says so.
      unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object_));
      unknown->Release();
    }
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() {
    // The destructor's body runs before the members are destroyed, so the object lets go of the
    // sink while events still exists.
    if (object_) object_->Release();
  }
  explicit operator bool() const { return object_ != nullptr; }

  // Looks the name up anew for each call, invokes it and reduces the result to a LONG. A failed
  // lookup or call is reported as a failed check and gives -1. The strings in args are used up by
  // the call.
  LONG Call(const wchar_t* name, std::vector<Arg> args = {}) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    // If ClaimDevice is unknown, for example, hr and id come from a second lookup with Claim. A
    // name outside the table keeps its first failure.
    if (FAILED(hr)) {  // the three names the control objects fall back from
      for (const auto& [standard, older] : kFallbacks) {
        if (std::wcscmp(name, standard) != 0) continue;
        LPOLESTR fallback[] = {const_cast<LPOLESTR>(older)};
        hr = object_->GetIDsOfNames(IID_NULL, fallback, 1, LOCALE_SYSTEM_DEFAULT, &id);
      }
    }
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(hr)) {
      std::vector<VARIANT> reversed;
      // IDispatch takes the last argument first: OpenService(class, name, sink) becomes sink,
      // name, class. These are plain copies of the VARIANTs and share their strings with args, so
      // only args may free them.
      for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
      DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
      hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }
    // Runs whether or not the call was made. Just the strings are freed; the sink's pointer passed
    // by Open is not a reference to give up.
    for (Arg& a : args) {
      if (V_VT(&a.v) == VT_BSTR) SysFreeString(V_BSTR(&a.v));
    }
    if (FAILED(hr)) {
      char text[128];
      std::snprintf(text, sizeof(text), "%ls failed with %08lX", name, static_cast<unsigned long>(hr));
      Check(text, false);
      return -1;
    }
    VARIANT converted;
    VariantInit(&converted);
    // A method that returns nothing leaves VT_EMPTY, which converts to 0. A result that cannot be
    // converted also counts as 0.
    const LONG value = SUCCEEDED(VariantChangeType(&converted, &result, 0, VT_I4)) ? V_I4(&converted) : 0;
    VariantClear(&result);
    return value;
  }
  LONG Get(LONG index) { return Call(L"GetPropertyNumber", {Arg(index)}); }
  void Set(LONG index, LONG value) { Call(L"SetPropertyNumber", {Arg(index), Arg(value)}); }
  // Makes its own call because Call would turn the string into a number. A failed call, a null
  // string or another result type gives an empty text.
  std::wstring Text(LONG index) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"GetPropertyString")};
    object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    Arg arg(index);
    DISPPARAMS params{&arg.v, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // The characters are copied before VariantClear frees the BSTR.
    std::wstring text = V_VT(&result) == VT_BSTR && V_BSTR(&result) ? V_BSTR(&result) : L"";
    VariantClear(&result);
    return text;
  }

  // The life cycle, with the control's handling of its own event side around it.
  LONG Open(const wchar_t* deviceClass, const wchar_t* name) {
    // Events are allowed before the call, so one fired from inside OpenService is not taken for a
    // fault after an earlier Close.
    events.Accept();
    return Call(L"OpenService", {Arg(deviceClass), Arg(name), Arg(static_cast<IDispatch*>(&events))});
  }
  LONG Claim() {
    const LONG result = Call(L"ClaimDevice", {Arg(1000L)});
    // Needed after a printer's Release, which left the sink refusing. It happens whatever
    // ClaimDevice returned.
    events.Accept();
    return result;
  }
  LONG Release() {
    if (kind_ == sink::Device::Printer) events.Refuse();  // a drawer's events go on until Close
    return Call(L"ReleaseDevice");
  }
  LONG Close() {
    // Refusing starts before the call, so an event fired from inside CloseService already counts
    // as a fault.
    events.Refuse();
    return Call(L"CloseService");
  }
  void Freeze(bool frozen) {
    events.Freeze([this](bool on) { Set(kFreezeEvents, on ? 1 : 0); }, frozen);
  }
  // count is the total since the last Forget, not the number of new events: two steps in a row
  // wait for 1 and then for 2.
  bool WaitFor(DISPID id, std::size_t count) {
    return client::Eventually([&] { return events.Numbers(id).size() >= count; });
  }
  bool WaitProperty(LONG index, LONG value) {
    return client::Eventually([&] { return Get(index) == value; });
  }

  static constexpr LONG kFreezeEvents = 4;
  sink::EventSink events;

 private:
  sink::Device kind_;
  IDispatch* object_ = nullptr;
};

// Property indices for Get and Set, except kErrorString, which is read with Text.
constexpr LONG kOutputID = 5, kState = 9, kPowerNotify = 13, kPowerState = 14, kAsyncMode = 8001;
constexpr LONG kCoverOpen = 8003, kErrorStation = 8004, kRecNearEnd = 8021, kErrorString = 1008005;
constexpr LONG kDeviceEnabled = 3, kDrawerOpened = 1001;

// Forget clears the events but not the faults, so one call at the end covers the sink's whole
// life. The joined faults become the check's message.
void ExpectNoFaults(const char* what, const sink::EventSink& events) {
  std::string all;
  for (const std::string& f : events.Faults()) all += f + "; ";
  Check(what, events.Faults().empty(), all);
}

// ---------------------------------------------------------------- printer: status updates
void StatusUpdates(Device& printer) {
  const struct {
    const char* control;
    LONG status;
  } steps[] = {{"cover open", 11}, {"paper near", 25}, {"paper out", 24}, {"paper ok", 26}, {"cover closed", 12}};
  // Grows with each step and serves twice: its size is the event count to wait for, and its
  // contents are the final expectation. A wait that times out is not a failure by itself; the list
  // comparison shows what is missing.
  std::vector<LONG> expected;
  for (const auto& step : steps) {
    Simulator(step.control);
    expected.push_back(step.status);
    printer.WaitFor(sink::kStatusUpdateEvent, expected.size());
  }
  ExpectList("cover and paper give 11, 25, 24, 26, 12", printer.events.Numbers(sink::kStatusUpdateEvent), expected);
  bool here = true;
  for (const sink::Fired& f : printer.events.Events()) here = here && f.thread == GetCurrentThreadId();
  Check("every event on the application's thread", here);

  // Restarts the count at 0, so the waits below can ask for 1 and 2.
  printer.events.Forget();
  Simulator("offline");
  printer.WaitFor(sink::kStatusUpdateEvent, 1);
  Simulator("online");
  printer.WaitFor(sink::kStatusUpdateEvent, 2);
  ExpectList("CTS low then high with PowerNotify", printer.events.Numbers(sink::kStatusUpdateEvent), {2004, 2001});
  Expect("PowerState after CTS came back", printer.Get(kPowerState), 2001);

  printer.events.Forget();
  printer.Freeze(true);
  Simulator("cover open");
  Simulator("paper near");
  // While frozen there is no event to wait for, so the properties are polled instead. Once they
  // have changed, an empty event list means the events were held and not merely late. The paper
  // step was sent last, so it is waited for and the cover is then read once.
  Check("the printer read the cover and the paper",
        printer.WaitProperty(kRecNearEnd, 1) && printer.Get(kCoverOpen) == 1);
  client::Pump();
  Check("FreezeEvents 1 holds them", printer.events.Events().empty());
  Expect("FreezeEvents reads back", printer.Get(Device::kFreezeEvents), 1);
  printer.Freeze(false);
  // There is no wait here: the held events must have arrived by the time the property call
  // returns.
  ExpectList("FreezeEvents 0 delivers them in order", printer.events.Numbers(sink::kStatusUpdateEvent), {11, 25});
  Simulator("paper ok");
  Simulator("cover closed");
  // The two events just delivered plus the two from closing up again make 4. Waiting for all of
  // them keeps stragglers out of the next list.
  printer.WaitFor(sink::kStatusUpdateEvent, 4);
  printer.events.Forget();
  printer.Set(8005, 1);  // FlagWhenIdle
  // Again without a wait, since the event has to come during the Set call itself.
  ExpectList("FlagWhenIdle gives 1001 at once when idle", printer.events.Numbers(sink::kStatusUpdateEvent), {1001});
  Expect("FlagWhenIdle back to 0", printer.Get(8005), 0);
}

// ---------------------------------------------------------------- printer: asynchronous output
std::wstring Line(const char* prefix, int i) {
  wchar_t text[160];
  std::swprintf(text, 160, L"%hs %02d ............................................................\n", prefix, i);
  return text;
}
// Cuts each wide character down to one char, which is right for the plain ASCII that Line makes.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

void AsyncReceipt(Device& printer) {
  // The asynchronous mode set below stays on when this function returns. AsyncErrors depends on
  // that and switches it off at its end.
  printer.events.Forget();
  printer.Set(kAsyncMode, 1);
  std::vector<LONG> ids;
  double slowest = 0;
  // The pty takes the job's bytes as fast as they come, so the job may be done soon after
  // the last call: State is read right after the calls, while their lines are queued,
  // until it says busy.
  LONG stateWhileQueued = 0;
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < 20; ++i) {
    QueryPerformanceCounter(&before);
    const LONG result = printer.Call(L"PrintNormal", {Arg(2L), Arg(Line("async", i).c_str())});
    QueryPerformanceCounter(&after);
    if (stateWhileQueued != 3) stateWhileQueued = printer.Get(kState);
    // The slowest call goes only into the check's message; no limit is set on it.
    slowest = std::max(slowest, 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                                    static_cast<double>(frequency.QuadPart));
    if (result != 0) Expect("asynchronous PrintNormal", result, 0);
    // OutputID is read straight after each call, while it still names that call's job. The
    // completion events must later bring the same ids in the same order.
    ids.push_back(printer.Get(kOutputID));
  }
  char text[64];
  std::snprintf(text, sizeof(text), "slowest %.1f ms", slowest);
  // The lines take about 1.5 s on the 9600-baud line: calls that waited for their bytes
  // would have let the last one reach the printer.
  Check("twenty PrintNormal calls return before their lines reach the printer",
        Received().find(Narrow(Line("async", 19))) == std::string::npos, text);
  Expect("State while the job runs", stateWhileQueued, 3);
  printer.WaitFor(sink::kOutputCompleteEvent, 20);
  ExpectList("twenty OutputCompleteEvents in order with OutputID's ids",
             printer.events.Numbers(sink::kOutputCompleteEvent), ids);
  Expect("State after the job", printer.Get(kState), 2);
  // A completion event may come before the line is in the received file, so the last line is
  // awaited before the bytes are examined.
  Reached(Narrow(Line("async", 19)));
  const std::string received = Received();
  bool whole = true;
  std::size_t at = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string line = Narrow(Line("async", i));
    // The search starts at the previous match, so a line that stands only before its predecessor
    // is not found. Count looks through everything and catches a line printed twice.
    const std::size_t found = received.find(line, at);
    whole = whole && found != std::string::npos && Count(received, line) == 1;
    at = found == std::string::npos ? at : found;
  }
  Check("the receipt on the printer is complete, in order, nothing twice", whole);
}

// One line printed, the cover opened, three more queued: the second fails first.
void CoverOpenedMidJob(Device& printer, const char* prefix) {
  printer.events.Forget();
  printer.Call(L"PrintNormal", {Arg(2L), Arg(Line(prefix, 1).c_str())});
  printer.WaitFor(sink::kOutputCompleteEvent, 1);
  Simulator("cover open");
  printer.WaitProperty(kCoverOpen, 1);
  for (int i = 2; i <= 4; ++i) printer.Call(L"PrintNormal", {Arg(2L), Arg(Line(prefix, i).c_str())});
}

void AsyncErrors(Device& printer) {
  LONG stateInError = 0, station = 0;
  std::wstring errorString;
  // Runs inside Invoke while the service object waits for the answer, so State and the error
  // properties are read during the error. It writes to this function's locals by reference and
  // must be replaced before they go.
  printer.events.onError = [&](const sink::Fired&) -> LONG {
    stateInError = printer.Get(kState);
    station = printer.Get(kErrorStation);
    errorString = printer.Text(kErrorString);
    // The cover is closed, and seen as closed, before the answer is given; otherwise the retry
    // could meet it still open and raise a second ErrorEvent.
    Simulator("cover closed");
    printer.WaitProperty(kCoverOpen, 0);
    return 11;  // retry
  };
  CoverOpenedMidJob(printer, "retry");
  printer.WaitFor(sink::kOutputCompleteEvent, 4);
  const auto errors = printer.events.Numbers(sink::kErrorEvent);
  Check("a cover opened mid-job gives one ErrorEvent", errors.size() == 1 && errors[0] == 114);
  for (const sink::Fired& f : printer.events.Events()) {
    if (f.id == sink::kErrorEvent) {
      Check("ErrorEvent 114, 201, locus output, response preset to retry",
            f.extended == 201 && f.locus == 1 && f.response == 11);
    }
  }
  Expect("State in the error", stateInError, 4);
  Expect("ErrorStation", station, 2);
  Check("ErrorString", errorString == L"Cover open");
  const auto done = printer.events.Numbers(sink::kOutputCompleteEvent);
  Check("retry completes the job", done.size() == 4 && done[1] == done[0] + 1 && done[3] == done[0] + 3);
  Reached(Narrow(Line("retry", 4)));
  std::string received = Received();
  bool once = true;
  for (int i = 1; i <= 4; ++i) once = once && Count(received, Narrow(Line("retry", i))) == 1;
  Check("nothing lost or doubled", once);
  Expect("State after the retried job", printer.Get(kState), 2);

  // The cover is still open when this answer is given; it is closed only after State has been
  // read.
  printer.events.onError = [&](const sink::Fired&) -> LONG { return 12; };  // clear
  CoverOpenedMidJob(printer, "clear");
  printer.WaitFor(sink::kErrorEvent, 1);
  Expect("State after clear", printer.Get(kState), 2);
  Simulator("cover closed");
  printer.WaitProperty(kCoverOpen, 0);
  printer.Call(L"PrintNormal", {Arg(2L), Arg(Line("after", 1).c_str())});
  const LONG last = printer.Get(kOutputID);
  // Completions expected since Forget are "clear 01" and "after 01". If a dropped line had
  // completed, there would be a third event or the second id would not be last.
  printer.WaitFor(sink::kOutputCompleteEvent, 2);
  const auto cleared = printer.events.Numbers(sink::kOutputCompleteEvent);
  Check("clear drops the rest", cleared.size() == 2 && cleared[1] == last);
  // This line was queued after the dropped ones, so once it has arrived any of them that had been
  // sent would be in the file before it.
  Reached(Narrow(Line("after", 1)));
  received = Received();
  bool dropped = true;
  for (int i = 2; i <= 4; ++i) dropped = dropped && Count(received, Narrow(Line("clear", i))) == 0;
  Check("the dropped lines never reach the printer", dropped && Count(received, Narrow(Line("after", 1))) == 1);
  // With no handler, a later ErrorEvent keeps the response it came with.
  printer.events.onError = nullptr;
  printer.Set(kAsyncMode, 0);
}

void NothingAfterRelease(Device& printer) {
  printer.events.Forget();
  // Freezing first makes the service object hold the cover event across ReleaseDevice. Unfreezing
  // afterwards is the moment when it could still slip out.
  printer.Freeze(true);
  Simulator("cover open");
  printer.WaitProperty(kCoverOpen, 1);
  Expect("ReleaseDevice", printer.Release(), 0);
  printer.Freeze(false);
  // The condition is never true, so this waits out its full time and gives a late event the chance
  // to arrive.
  client::Eventually([] { return false; }, 300);
  Check("nothing arrives after ReleaseDevice", printer.events.Events().empty());
  Expect("CloseService after ReleaseDevice", printer.Close(), 0);
  // Puts the cover back, because a later test expects opening it to be a change.
  Simulator("cover closed");
}

// ---------------------------------------------------------------- drawers
void DrawerOpenClosed(Device& drawer, const wchar_t* name, const char* openLevel, const char* closedLevel) {
  // The sensor starts at the closed level, so the first change is an opening. Which level that is
  // depends on the drawer: main passes low as closed for High and high as closed for Low.
  Simulator(closedLevel);
  Expect("drawer OpenService", drawer.Open(L"CashDrawer", name), 0);
  Expect("drawer ClaimDevice", drawer.Claim(), 0);
  drawer.Set(kDeviceEnabled, 1);
  // Waits until the closed state has been read, so that the next step is seen as a change.
  drawer.WaitProperty(kDrawerOpened, 0);
  Simulator(openLevel);
  drawer.WaitFor(sink::kStatusUpdateEvent, 1);
  Simulator(closedLevel);
  drawer.WaitFor(sink::kStatusUpdateEvent, 2);
  ExpectList("a drawer opened and closed gives 1, 0 by its polarity", drawer.events.Numbers(sink::kStatusUpdateEvent),
             {1, 0});
  Expect("drawer ReleaseDevice", drawer.Release(), 0);
  Expect("drawer CloseService", drawer.Close(), 0);
  Simulator(openLevel);
  Simulator(closedLevel);
  client::Eventually([] { return false; }, 300);
  // The sensor moved twice more after CloseService, and the count must still be the 2 from before.
  Expect("nothing after CloseService", static_cast<LONG>(drawer.events.Events().size()), 2);
  ExpectNoFaults("the drawer's events came as a control takes them", drawer.events);
}

// ---------------------------------------------------------------- the port in another process
// Runs C:\NAME.vbs in a process of its own, without waiting for it.
bool StartPeer(const wchar_t* name) {
  std::wstring command = std::wstring(L"cscript //nologo C:\\") + name + L".vbs";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // literal.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  // Closing the handles does not end the process. The peer runs on, and from here on it is
  // followed only through files.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool FileThere(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void Touch(const wchar_t* path) {
  // Only the file's existence matters. It is closed at once because it was opened without sharing,
  // and the peer could not open it until then.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// A drawer in a peer opens the port: the printer here gets its status updates all the same.
void PrinterBesideAPeersDrawer() {
  // If the peer cannot be started, the wait is skipped. C:\drawer.ready must not exist beforehand,
  // since an old one would end the wait at once.
  Check("a peer holds drawer 1",
        StartPeer(L"peer_drawer_hold") && client::Eventually([] { return FileThere(L"C:\\drawer.ready"); }));
  Device printer(L"KD-R310.POSPrinter", sink::Device::Printer);
  Expect("printer OpenService beside the peer's port", printer.Open(L"POSPrinter", L"Receipt"), 0);
  Expect("printer ClaimDevice", printer.Claim(), 0);
  printer.Set(kPowerNotify, 1);
  printer.Set(kDeviceEnabled, 1);
  Simulator("cover open");
  printer.WaitFor(sink::kStatusUpdateEvent, 1);
  Simulator("cover closed");
  printer.WaitFor(sink::kStatusUpdateEvent, 2);
  Simulator("offline");
  printer.WaitFor(sink::kStatusUpdateEvent, 3);
  Simulator("online");
  printer.WaitFor(sink::kStatusUpdateEvent, 4);
  ExpectList("the peer's port gives this printer 11, 12, 2004, 2001", printer.events.Numbers(sink::kStatusUpdateEvent),
             {11, 12, 2004, 2001});
  // Closes without ReleaseDevice; Close makes the sink refuse events by itself.
  Expect("printer CloseService", printer.Close(), 0);
  ExpectNoFaults("the printer's events beside the peer came as a control takes them", printer.events);
  // Tells the peer to go on, then waits for its result file so that the next test does not overlap
  // with its drawer.
  Touch(L"C:\\drawer.kick");
  Check("the peer's drawer is done", client::Eventually([] { return FileThere(L"C:\\drawer.txt"); }));
}

// The printer in a peer opens the port: a drawer here gets its status updates.
void DrawerBesideAPeersPrinter() {
  // Low is the closed level for the drawer opened as High, so it is set before the drawer is
  // enabled.
  Simulator("sensor low");
  Check("a peer holds the printer",
        StartPeer(L"peer_printer_hold") && client::Eventually([] { return FileThere(L"C:\\printer.ready"); }));
  Device drawer(L"KD-R310.CashDrawer.1", sink::Device::Drawer);
  Expect("drawer OpenService beside the peer's port", drawer.Open(L"CashDrawer", L"High"), 0);
  Expect("drawer ClaimDevice", drawer.Claim(), 0);
  drawer.Set(kDeviceEnabled, 1);
  drawer.WaitProperty(kDrawerOpened, 0);
  Simulator("sensor high");
  drawer.WaitFor(sink::kStatusUpdateEvent, 1);
  Simulator("sensor low");
  drawer.WaitFor(sink::kStatusUpdateEvent, 2);
  ExpectList("the peer's port gives this drawer 1, 0", drawer.events.Numbers(sink::kStatusUpdateEvent), {1, 0});
  Expect("drawer CloseService", drawer.Close(), 0);
  ExpectNoFaults("the drawer's events beside the peer came as a control takes them", drawer.events);
  // Signals the peer that its printer is no longer needed; nothing here waits for it to finish.
  Touch(L"C:\\printer.done");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // Widens the argument char by char, which is right for an ASCII path.
  g_control.assign(argv[1], argv[1] + std::strlen(argv[1]));
  // Puts this thread into a single-threaded apartment. The Device objects are created on it, and
  // their sinks accept calls on no other thread.
  CoInitialize(nullptr);
  {
    // The block releases the printer before the drawers are created, and every Device must be gone
    // before CoUninitialize.
    Device printer(L"KD-R310.POSPrinter", sink::Device::Printer);
    Check("create the printer", static_cast<bool>(printer));
    if (!printer) return 1;
    Expect("printer OpenService with the control's dispatch", printer.Open(L"POSPrinter", L"Receipt"), 0);
    Expect("printer ClaimDevice", printer.Claim(), 0);
    // Set before the device is enabled, as OPOS asks for PowerNotify. The events 2004 and 2001
    // depend on it.
    printer.Set(kPowerNotify, 1);
    printer.Set(kDeviceEnabled, 1);
    // The order matters: AsyncErrors uses the mode AsyncReceipt leaves on, and NothingAfterRelease
    // closes the printer, so it comes last.
    StatusUpdates(printer);
    AsyncReceipt(printer);
    AsyncErrors(printer);
    NothingAfterRelease(printer);
    ExpectNoFaults("the printer's events came as a control takes them", printer.events);
  }
  {
    Device drawer(L"KD-R310.CashDrawer.1", sink::Device::Drawer);
    DrawerOpenClosed(drawer, L"High", "sensor high", "sensor low");
  }
  {
    Device drawer(L"KD-R310.CashDrawer.2", sink::Device::Drawer);
    // The levels are swapped against drawer 1, so the same steps must again give 1 and then 0.
    DrawerOpenClosed(drawer, L"Low", "sensor low", "sensor high");
  }
  PrinterBesideAPeersDrawer();
  DrawerBesideAPeersPrinter();
  CoUninitialize();
  return client::Report();
}

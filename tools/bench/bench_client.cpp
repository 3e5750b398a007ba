// The bench's POS application: prints a 60-line receipt through "KD-R310.POSPrinter" the
// way a client does (IDispatch: GetIDsOfNames, then Invoke), times every PrintNormal with
// the performance counter, and takes from the simulated printer's arrival log when the
// last byte of the receipt was in. Then, each time after 3 s with nothing to print, one
// short line. With a folder for the event phase, it then notes every StatusUpdateEvent
// as it reaches the application: first idle, then (once the file BUSY appears in the
// folder) while 20-line receipts are printing back to back (asynchronously, so that the
// thread keeps taking its events), until the file STOP appears. The bench changes the
// printer's state meanwhile and pairs each change with its event.
//
//   kd_bench_client.exe DEVICE ARRIVALS RESULTS RUNS [EVENT_FOLDER]
//   kd_bench_client.exe receipts DEVICE ARRIVALS RESULTS RUNS
//
// The second form prints the five receipts of bench_receipts.h, each RUNS times, and
// writes for each run (times in ns):
//   set NAME RUN START CALLS_END LAST_BYTE FIRST_OFFSET BYTES CAREFUL
//
// RESULTS gets one line per receipt run and one for the idle line (all times in ns):
//   receipt RUN START CALLS_END LAST_BYTE FIRST_OFFSET BYTES CALLS_SUM CALLS_MAX FAILED
//   idle RUN START CALL_END LAST_BYTE FIRST_OFFSET BYTES
// in the event phase "events idle NS", "events busy NS", "event NS STATUS" and, per
// receipt of the busy half, "busy NS LINES_ACCEPTED LONGEST_CALL"; "error TEXT" for what went wrong,
// "end" when it finished.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bench_receipts.h"
#include "bench_support.h"

namespace {

// A receipt as a shop prints it, one PrintNormal per line: a header in double size,
// item lines of 42 characters, a bold total and a footer.
#define E "\x1b|"
constexpr const char* kReceipt[] = {
    E "cA" E "4CKELDAR MARKET\n",
    E "cA12 Harbour Street, Porthaven PH1 4QX\n",
    E "cATel 01632 960412   VAT GB 123 4567 89\n",
    "\n",
    "Receipt 0042-118          22/12/2026 14:05\n",
    "Till 3                    Cashier: Maria\n",
    "------------------------------------------\n",
    "Organic bananas 1kg                   1.89\n",
    "Whole milk 2L                         1.55\n",
    "Sourdough loaf                        2.80\n",
    "Free range eggs x12                   3.40\n",
    "Cheddar mature 400g                   3.75\n",
    "Butter unsalted 250g                  2.10\n",
    "Greek yoghurt 500g                    1.95\n",
    "Apples Braeburn x6                    2.20\n",
    "Carrots 1kg                           0.79\n",
    "Potatoes Maris Piper 2.5kg            1.99\n",
    "Onions brown 1kg                      0.95\n",
    "Tomatoes on the vine 500g             1.80\n",
    "Cucumber                              0.69\n",
    "Iceberg lettuce                       0.75\n",
    "Spaghetti 500g                        0.89\n",
    "Chopped tomatoes 400g x4              2.40\n",
    "Basmati rice 1kg                      2.15\n",
    "Olive oil extra virgin 500ml          5.49\n",
    "Chicken breast fillets 600g           5.25\n",
    "Salmon fillets x2                     4.50\n",
    "Minced beef 5% 500g                   3.99\n",
    "Pork sausages x8                      2.75\n",
    "Ground coffee 227g                    3.60\n",
    "Tea bags x80                          2.50\n",
    "Orange juice 1L                       1.60\n",
    "Sparkling water 6x1.5L                2.70\n",
    "Dark chocolate 100g                   1.25\n",
    "Digestive biscuits 400g               1.10\n",
    "Cornflakes 500g                       1.85\n",
    "Porridge oats 1kg                     1.20\n",
    "Peanut butter 340g                    2.25\n",
    "Strawberry jam 340g                   1.70\n",
    "Frozen peas 900g                      1.45\n",
    "Vanilla ice cream 1L                  2.99\n",
    "Washing-up liquid 450ml               1.15\n",
    "Laundry tablets x30                   6.00\n",
    "Toilet tissue x9                      4.25\n",
    "Kitchen towel x2                      2.00\n",
    "Bin bags x20                          1.60\n",
    "Toothpaste 75ml                       1.35\n",
    "Shampoo 400ml                         2.95\n",
    "------------------------------------------\n",
    "41 items            Subtotal         97.52\n",
    "Multibuy savings                     -2.40\n",
    E "bC" E "2CTOTAL          95.12\n",
    "Card (contactless)                   95.12\n",
    "Visa ****4821            Auth 883201\n",
    "VAT 20% included                     15.85\n",
    "\n",
    E "cAThank you for shopping with us\n",
    E "cAReturns within 28 days with receipt\n",
    E "cAwww.keldar-market.example\n",
    "\n",
};
#undef E
static_assert(std::size(kReceipt) == 60, "the bench prints a receipt of 60 lines");

constexpr const char* kIdleLine = "Thank you for your visit!\n";
constexpr int kIdleMs = 3000;
constexpr int kQuietMs = 150;  // a line this long without a byte has drained
constexpr int kDrainTimeoutMs = 60000;
constexpr int kFirstByteTimeoutMs = 5000;
constexpr LONG kDeviceEnabled = 3;  // property indexes: DeviceEnabled, PowerNotify, AsyncMode
constexpr LONG kPowerNotify = 13;
constexpr LONG kAsyncMode = 8001;
constexpr int kBusyLines = 20;
constexpr int kStuckMs = 10000;  // a busy receipt with no news this long is given up
constexpr int kRetryMs = 50;     // after a receipt failed, the application tries again this much later
constexpr int kEventPhaseMs = 600000;

// The control object's side of the events, as the service objects call it.
enum : DISPID { kSOError = 3, kSOOutputComplete = 4, kSOStatusUpdate = 5, kSOProcessID = 9 };
constexpr LONG kResponseClear = 12;

// Takes the service object's events on the thread that created the object, notes each
// StatusUpdateEvent with its time, counts completed outputs and clears failed ones.
class EventSink final : public IDispatch {
 public:
  explicit EventSink(bench::Results& results) : results_(results) {}
  int completed = 0;  // OutputCompleteEvents
  int errors = 0;     // ErrorEvents (answered: clear)
  bool noting = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  // The client owns the sink for its whole run.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static constexpr struct {
      const wchar_t* name;
      DISPID id;
    } kNames[] = {{L"SODataDummy", 1},
                  {L"SODirectIO", 2},
                  {L"SOError", kSOError},
                  {L"SOOutputComplete", kSOOutputComplete},
                  {L"SOStatusUpdate", kSOStatusUpdate},
                  {L"SOProcessID", kSOProcessID}};
    if (!names || !ids || count != 1) return E_INVALIDARG;
    for (const auto& n : kNames) {
      if (_wcsicmp(n.name, names[0]) == 0) {
        ids[0] = n.id;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    const long long now = bench::NowNs();
    if (result) VariantInit(result);
    const VARIANT* a = params ? params->rgvarg : nullptr;  // last argument first
    const UINT count = params ? params->cArgs : 0;
    if (id == kSOStatusUpdate && count == 1 && V_VT(&a[0]) == VT_I4) {
      if (noting) results_.Line("event %lld %ld", now, V_I4(&a[0]));
    } else if (id == kSOOutputComplete) {
      ++completed;
    } else if (id == kSOError && count == 4 && V_VT(&a[0]) == (VT_BYREF | VT_I4) && V_I4REF(&a[0])) {
      ++errors;
      *V_I4REF(&a[0]) = kResponseClear;
    } else if (id == kSOProcessID && result) {
      V_VT(result) = VT_I4;
      V_I4(result) = static_cast<LONG>(GetCurrentProcessId());
    }
    return S_OK;
  }

 private:
  bench::Results& results_;
};

void Pump(DWORD waitMs) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One argument as the caller passes it; owns its text.
class Arg {
 public:
  explicit Arg(LONG n) {
    VariantInit(&v_);
    V_VT(&v_) = VT_I4;
    V_I4(&v_) = n;
  }
  explicit Arg(const char* text) {
    VariantInit(&v_);
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    V_VT(&v_) = VT_BSTR;
    V_BSTR(&v_) = SysAllocString(wide.c_str());
  }
  // An object the callee may keep (nullptr: Nothing); the caller keeps it alive.
  explicit Arg(IDispatch* object) {
    VariantInit(&v_);
    V_VT(&v_) = VT_DISPATCH;
    V_DISPATCH(&v_) = object;
    if (object) object->AddRef();
  }
  Arg(Arg&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  Arg& operator=(Arg&&) = delete;
  ~Arg() { VariantClear(&v_); }
  VARIANT get() const { return v_; }

 private:
  VARIANT v_;
};

// The printer object as a control object holds it: by IDispatch, methods called by name.
class Printer {
 public:
  Printer() {
    CLSID clsid;
    if (SUCCEEDED(CLSIDFromProgID(L"KD-R310.POSPrinter", &clsid))) {
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object_));
    }
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() {
    if (object_) object_->Release();
  }
  bool ok() const { return object_ != nullptr; }

  // The method's result, or -1 when the call itself failed.
  LONG Call(const wchar_t* name, const std::vector<Arg>& args) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return -1;
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->get());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT result;
    VariantInit(&result);
    UINT argError = 0;
    const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                       &params, &result, nullptr, &argError);
    const LONG value = SUCCEEDED(hr) && V_VT(&result) == VT_I4 ? V_I4(&result) : -1;
    VariantClear(&result);
    return value;
  }

  void SetNumber(LONG index, LONG value) {
    std::vector<Arg> args;
    args.emplace_back(index);
    args.emplace_back(value);
    Call(L"SetPropertyNumber", args);
  }

  LONG PrintNormal(const char* line) {
    std::vector<Arg> args;
    args.emplace_back(2L);  // the receipt station
    args.emplace_back(line);
    return Call(L"PrintNormal", args);
  }

 private:
  IDispatch* object_ = nullptr;
};

struct ComApartment {
  ComApartment() { CoInitialize(nullptr); }
  ~ComApartment() { CoUninitialize(); }
};

bool OpenAndClaim(Printer& printer, const char* device, IDispatch* sink, bench::Results& results) {
  std::vector<Arg> open;
  open.emplace_back("POSPrinter");
  open.emplace_back(device);
  open.push_back(Arg(sink));
  if (const LONG r = printer.Call(L"OpenService", open); r != 0) {
    results.Line("error OpenService returned %ld", r);
    return false;
  }
  std::vector<Arg> claim;
  claim.emplace_back(1000L);
  if (const LONG r = printer.Call(L"Claim", claim); r != 0) {
    results.Line("error Claim returned %ld", r);
    return false;
  }
  printer.SetNumber(kPowerNotify, 1);
  printer.SetNumber(kDeviceEnabled, 1);
  return true;
}

// Waits until bytes sent from `start` on have arrived and the line has fallen quiet.
bool Drain(long long start, bench::ArrivalLog& arrivals, bench::Results& results) {
  if (arrivals.WaitQuiet(start, kQuietMs, kDrainTimeoutMs, kFirstByteTimeoutMs)) return true;
  if (arrivals.LastNs() < start) {
    results.Line("error the printer received nothing within %d ms", kFirstByteTimeoutMs);
  } else {
    results.Line("error the line did not fall quiet within %d ms", kDrainTimeoutMs);
  }
  return false;
}

// The same, and the arrivals must lie after `start` on the performance counter's clock.
bool DrainAfter(long long start, bench::ArrivalLog& arrivals, bench::Results& results) {
  if (!Drain(start, arrivals, results)) return false;
  if (arrivals.LastAfter(start)) return true;
  results.Line("error the printer's arrival times do not follow the performance counter");
  return false;
}

bool PrintReceipt(Printer& printer, bench::ArrivalLog& arrivals, int run, bench::Results& results) {
  const std::uint64_t firstOffset = arrivals.Total();
  long long sum = 0, longest = 0;
  int failed = 0;
  LONG firstFailure = 0;
  const long long start = bench::NowNs();
  for (const char* line : kReceipt) {
    const long long before = bench::NowNs();
    if (const LONG r = printer.PrintNormal(line); r != 0 && failed++ == 0) firstFailure = r;
    const long long took = bench::NowNs() - before;
    sum += took;
    longest = std::max(longest, took);
  }
  const long long callsEnd = bench::NowNs();
  if (failed != 0) {
    results.Line("error %d of the %d PrintNormal calls failed, the first with %ld", failed,
                 static_cast<int>(std::size(kReceipt)), firstFailure);
    return false;
  }
  if (!DrainAfter(start, arrivals, results)) return false;
  results.Line("receipt %d %lld %lld %lld %llu %llu %lld %lld %d", run, start, callsEnd, arrivals.LastNs(),
               static_cast<unsigned long long>(firstOffset),
               static_cast<unsigned long long>(arrivals.Total() - firstOffset), sum, longest, failed);
  return true;
}

bool PrintAfterIdle(Printer& printer, bench::ArrivalLog& arrivals, int run, bench::Results& results) {
  const long long wake = arrivals.LastNs() + kIdleMs * 1000000LL;
  while (bench::NowNs() < wake) Sleep(static_cast<DWORD>(std::max(1LL, (wake - bench::NowNs()) / 1000000)));
  const std::uint64_t firstOffset = arrivals.Total();
  const long long start = bench::NowNs();
  const LONG r = printer.PrintNormal(kIdleLine);
  const long long callEnd = bench::NowNs();
  if (r != 0) {
    results.Line("error PrintNormal after idle returned %ld", r);
    return false;
  }
  if (!DrainAfter(start, arrivals, results)) return false;
  results.Line("idle %d %lld %lld %lld %llu %llu", run, start, callEnd, arrivals.LastNs(),
               static_cast<unsigned long long>(firstOffset),
               static_cast<unsigned long long>(arrivals.Total() - firstOffset));
  return true;
}

// The event phase: idle until the file BUSY appears, then printing 20-line receipts back
// to back until STOP appears; every StatusUpdateEvent is noted as it arrives.
bool NoteEvents(Printer& printer, EventSink& sink, const std::string& folder, bench::Results& results) {
  const std::string busy = folder + "\\BUSY", stop = folder + "\\STOP";
  const long long deadline = bench::NowNs() + kEventPhaseMs * 1000000LL;
  Pump(0);
  sink.noting = true;
  results.Line("events idle %lld", bench::NowNs());
  while (!Exists(busy)) {
    if (bench::NowNs() > deadline) return false;
    Pump(5);
  }
  printer.SetNumber(kAsyncMode, 1);
  results.Line("events busy %lld", bench::NowNs());
  // One line per turn, with the events taken between lines, as an application does that
  // keeps its window alive while it prints.
  int outstanding = 0, seenCompleted = 0, seenErrors = 0, next = kBusyLines, accepted = 0;
  long long progress = bench::NowNs(), resume = 0, longest = 0;
  while (!Exists(stop)) {
    if (bench::NowNs() > deadline) return false;
    Pump(next < kBusyLines ? 0 : 2);
    outstanding -= sink.completed - seenCompleted;
    seenCompleted = sink.completed;
    if (sink.errors != seenErrors) {  // cleared: the rest of that receipt is dropped; try again shortly
      outstanding = 0;
      resume = bench::NowNs() + kRetryMs * 1000000LL;
    }
    seenErrors = sink.errors;
    if (next < kBusyLines) {
      const long long before = bench::NowNs();
      if (printer.PrintNormal(kReceipt[next++]) == 0) ++accepted, ++outstanding;
      longest = std::max(longest, bench::NowNs() - before);
      if (next == kBusyLines) results.Line("busy %lld %d %lld", progress, accepted, longest);
      if (next == kBusyLines && accepted == 0) resume = bench::NowNs() + kRetryMs * 1000000LL;  // off line
      continue;
    }
    if (outstanding > 0 && bench::NowNs() - progress < kStuckMs * 1000000LL) continue;
    if (bench::NowNs() < resume) continue;
    next = 0;
    accepted = 0;
    longest = 0;
    progress = bench::NowNs();
  }
  printer.SetNumber(kAsyncMode, 0);
  sink.noting = false;
  return true;
}

// ---------------------------------------------------------------- the five receipts

constexpr LONG kStation = 2;

// The 60-line receipt as paper: the escapes of its lines read back as settings.
std::vector<bench::PaperLine> TextReceiptPaper() {
  std::vector<bench::PaperLine> paper;
  for (const char* data : kReceipt) {
    bench::PaperLine line;
    std::string rest = data;
    while (rest.rfind("\x1b|", 0) == 0) {
      const std::size_t end = rest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2);
      const std::string code = rest.substr(2, end - 1);
      if (code == "cA") line.justification = 1;
      if (code == "bC") line.bold = true;
      if (code == "2C") line.size = 0x10;
      if (code == "4C") line.size = 0x11;
      rest = rest.substr(end + 1);
    }
    if (!rest.empty() && rest.back() == '\n') rest.pop_back();
    line.text = rest;
    paper.push_back(line);
  }
  return paper;
}

const std::vector<std::string>& SidewaysLines() {
  static const std::vector<std::string> lines = {
      "Bottle deposit returned      0.25", "Bottle deposit returned      0.25", "Loyalty points earned         128",
      "Points balance               1536", "Next visit: 10% off bakery items",  "Scan the code below for the survey"};
  return lines;
}

const std::string kCode128 = "KD-R310 RETURN ABX";
const std::string kQr = "https://receipts.example/r/0042-118";
constexpr std::uint32_t kLogoWidth = 200, kLogoHeight = 64;
constexpr int kReprints = 100;

bool WriteLogo(const std::string& path, int run) {
  const std::vector<std::uint8_t> bmp = bench::LogoBmp(kLogoWidth, kLogoHeight, static_cast<std::uint32_t>(run));
  bench::Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file.valid() && WriteFile(file.get(), bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr) &&
         written == bmp.size();
}

struct ReceiptSet {
  const char* name;
  std::function<bool(Printer&, int)> print;  // the run; false when a call failed
  std::size_t careful;
};

bool Ok(LONG result) { return result == 0; }

std::vector<ReceiptSet> Receipts(const std::string& logo) {
  const std::vector<bench::PaperLine> text = TextReceiptPaper();
  std::size_t textCareful = 0;
  bench::CarefulState state;
  for (const bench::PaperLine& line : text) textCareful += bench::CarefulLine(line, state);
  std::vector<ReceiptSet> sets;
  sets.push_back({"text-60-lines",
                  [text](Printer& p, int) {
                    bool ok = true;
                    for (const bench::PaperLine& line : text)
                      ok = Ok(p.PrintNormal(bench::PrintData(line).c_str())) && ok;
                    return ok;
                  },
                  textCareful});
  sets.push_back({"sideways-6-lines",
                  [](Printer& p, int) {
                    std::vector<Arg> left, normal;
                    left.emplace_back(kStation);
                    left.emplace_back(258L);
                    normal.emplace_back(kStation);
                    normal.emplace_back(1L);
                    bool ok = Ok(p.Call(L"RotatePrint", left));
                    for (const std::string& line : SidewaysLines()) ok = Ok(p.PrintNormal((line + "\n").c_str())) && ok;
                    return Ok(p.Call(L"RotatePrint", normal)) && ok;
                  },
                  bench::CarefulSidewaysPage(SidewaysLines())});
  sets.push_back({"code128-and-qr",
                  [](Printer& p, int) {
                    const auto code = [&](const std::string& data, LONG symbology, LONG height, LONG width) {
                      std::vector<Arg> args;
                      args.emplace_back(kStation);
                      args.emplace_back(data.c_str());
                      args.emplace_back(symbology);
                      args.emplace_back(height);
                      args.emplace_back(width);
                      args.emplace_back(-2L);   // centred
                      args.emplace_back(-13L);  // text below
                      return Ok(p.Call(L"PrintBarCode", args));
                    };
                    return code(kCode128, 110, 60, 300) && code(kQr, 204, 60, 200);
                  },
                  bench::CarefulCode128(kCode128) + bench::CarefulQr(kQr)});
  sets.push_back({"setbitmap-then-100-calls",
                  [logo](Printer& p, int run) {
                    // A picture of its own for each run: the printer holds none of it yet.
                    if (!WriteLogo(logo, run)) return false;
                    std::vector<Arg> keep;
                    keep.emplace_back(1L);
                    keep.emplace_back(kStation);
                    keep.emplace_back(logo.c_str());
                    keep.emplace_back(-11L);  // as it is
                    keep.emplace_back(-2L);   // centred
                    bool ok = Ok(p.Call(L"SetBitmap", keep));
                    for (int i = 0; i < kReprints; ++i) ok = Ok(p.PrintNormal("\x1b|1B")) && ok;
                    return ok;
                  },
                  bench::CarefulHeldPicture(kLogoWidth, kLogoHeight, kReprints, true)});
  std::string hundred;
  for (int i = 0; i < kReprints; ++i) hundred += "\x1b|1B";
  sets.push_back({"100-reprints-in-one-call", [hundred](Printer& p, int) { return Ok(p.PrintNormal(hundred.c_str())); },
                  bench::CarefulHeldPicture(kLogoWidth, kLogoHeight, kReprints, false) - 3});  // centred already
  return sets;
}

int RunReceipts(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kd_bench_client receipts DEVICE ARRIVALS RESULTS RUNS\n");
    return 2;
  }
  bench::Results results(argv[4]);
  if (!results.ok()) return 2;
  const int runs = std::max(1, std::atoi(argv[5]));
  bench::ArrivalLog arrivals(argv[3]);
  const std::string logo = "C:\\bench\\logo.bmp";
  ComApartment com;
  bool ok = false;
  EventSink sink(results);
  {
    Printer printer;
    if (!printer.ok()) {
      results.Line("error cannot create KD-R310.POSPrinter");
      return 1;
    }
    ok = OpenAndClaim(printer, argv[2], &sink, results) && Drain(0, arrivals, results);
    for (const ReceiptSet& set : Receipts(logo)) {
      for (int run = 1; ok && run <= runs; ++run) {
        const std::uint64_t firstOffset = arrivals.Total();
        const long long start = bench::NowNs();
        const bool printed = set.print(printer, run);
        const long long callsEnd = bench::NowNs();
        if (!printed) {
          results.Line("error a call of %s failed", set.name);
          ok = false;
          break;
        }
        ok = DrainAfter(start, arrivals, results);
        if (!ok) break;
        results.Line("set %s %d %lld %lld %lld %llu %llu %llu", set.name, run, start, callsEnd, arrivals.LastNs(),
                     static_cast<unsigned long long>(firstOffset),
                     static_cast<unsigned long long>(arrivals.Total() - firstOffset),
                     static_cast<unsigned long long>(set.careful));
      }
    }
    printer.Call(L"Close", {});
  }
  if (ok) results.Line("end");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "receipts") == 0) return RunReceipts(argc, argv);
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: kd_bench_client DEVICE ARRIVALS RESULTS RUNS [EVENT_FOLDER]\n");
    return 2;
  }
  bench::Results results(argv[3]);
  if (!results.ok()) return 2;
  const int runs = std::max(1, std::atoi(argv[4]));
  bench::ArrivalLog arrivals(argv[2]);
  ComApartment com;
  bool ok = false;
  EventSink sink(results);
  {
    Printer printer;
    if (!printer.ok()) {
      results.Line("error cannot create KD-R310.POSPrinter");
      return 1;
    }
    ok = OpenAndClaim(printer, argv[1], &sink, results) && Drain(0, arrivals, results);
    for (int run = 1; ok && run <= runs; ++run) ok = PrintReceipt(printer, arrivals, run, results);
    for (int run = 1; ok && run <= runs; ++run) ok = PrintAfterIdle(printer, arrivals, run, results);
    if (ok && argc == 6 && !NoteEvents(printer, sink, argv[5], results)) {
      results.Line("error the event phase did not end within %d ms", kEventPhaseMs);
      ok = false;
    }
    printer.Call(L"Close", {});
  }
  if (ok) results.Line("end");
  return ok ? 0 : 1;
}

// The bench's yardstick: a plain program that writes given bytes to a COM port with the
// settings the service objects use (the same time-outs, queue sizes and line settings),
// in one WriteFile, and takes from the simulated printer's arrival log when the last of
// them was in.
//
//   kd_bench_writer.exe PORT MODE BYTES ARRIVALS RESULTS RUNS
//
// MODE is a BuildCommDCB text ("115200,N,8,1"). RESULTS gets one line per run (ns):
//   plain RUN START WRITE_RETURNED LAST_BYTE BYTES
// and "error TEXT" for what went wrong, "end" when it finished.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// What the service objects set when they open the port.
constexpr COMMTIMEOUTS kTimeouts{10, 0, 50, 0, 100};
constexpr DWORD kQueueBytes = 128;
constexpr int kQuietMs = 150;
constexpr int kSettleMs = 150;  // between runs, as the application leaves between receipts

bench::Handle OpenPort(const std::string& name, const std::string& mode, bench::Results& results) {
  const std::string path = "\\\\.\\" + name;
  bench::Handle port(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!port.valid()) {
    results.Line("error cannot open %s: %lu", name.c_str(), GetLastError());
    return port;
  }
  COMMTIMEOUTS timeouts = kTimeouts;
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  const bool set = SetCommTimeouts(port.get(), &timeouts) && SetupComm(port.get(), kQueueBytes, kQueueBytes) &&
                   GetCommState(port.get(), &dcb) && BuildCommDCBA(mode.c_str(), &dcb);
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (!set || !SetCommState(port.get(), &dcb) ||
      !PurgeComm(port.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    results.Line("error cannot set up %s: %lu", name.c_str(), GetLastError());
  }
  return port;
}

// Writes every byte; a write that makes no progress for a second gives up.
bool WriteAll(HANDLE port, const std::vector<char>& bytes) {
  std::size_t done = 0;
  const long long deadline = bench::NowNs() + 1000000000LL + static_cast<long long>(bytes.size()) * 2000000LL;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(port, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return false;
    done += written;
    if (bench::NowNs() > deadline) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: kd_bench_writer PORT MODE BYTES ARRIVALS RESULTS RUNS\n");
    return 2;
  }
  bench::Results results(argv[5]);
  if (!results.ok()) return 2;
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    results.Line("error no bytes to write in %s", argv[3]);
    return 1;
  }
  const int runs = std::max(1, std::atoi(argv[6]));
  bench::ArrivalLog arrivals(argv[4]);
  const bench::Handle port = OpenPort(argv[1], argv[2], results);
  if (!port.valid()) return 1;
  // The line time of the bytes twice over, and ten seconds besides, before a run gives up.
  const int timeoutMs = static_cast<int>(10000 + bytes.size() * 20000 / std::max(1, std::atoi(argv[2])));
  if (!arrivals.WaitQuiet(0, kQuietMs, timeoutMs, timeoutMs)) {
    results.Line("error the line did not fall quiet");
    return 1;
  }
  for (int run = 1; run <= runs; ++run) {
    Sleep(kSettleMs);
    const std::uint64_t target = arrivals.Total() + bytes.size();
    const long long start = bench::NowNs();
    if (!WriteAll(port.get(), bytes)) {
      results.Line("error WriteFile failed: %lu", GetLastError());
      return 1;
    }
    const long long returned = bench::NowNs();
    if (!arrivals.WaitTotal(target, timeoutMs)) {
      results.Line("error the printer did not get all %u bytes within %d ms", static_cast<unsigned>(bytes.size()),
                   timeoutMs);
      return 1;
    }
    if (!arrivals.LastAfter(start)) {
      results.Line("error the printer's arrival times do not follow the performance counter");
      return 1;
    }
    results.Line("plain %d %lld %lld %lld %u", run, start, returned, arrivals.WhenReached(target),
                 static_cast<unsigned>(bytes.size()));
  }
  results.Line("end");
  return 0;
}

// What both bench programs share: the clock, the simulated printer's arrival log and the
// results file.
//
// Under Wine, QueryPerformanceCounter counts CLOCK_MONOTONIC_RAW, the clock the simulated
// printer stamps its arrivals with (--arrivals), so a time taken here and the moment the
// printer had a byte can be subtracted directly.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Nanoseconds on the performance counter.
inline long long NowNs() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<long long>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const long long c = counter.QuadPart;
  return c / frequency * 1000000000LL + c % frequency * 1000000000LL / frequency;
}

// A file handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

// The simulated printer's arrival log, read as it grows: one line per read of the line,
// "<nanoseconds> <bytes received so far>", the time being when the last of them was in.
class ArrivalLog {
 public:
  struct Arrival {
    long long ns;
    std::uint64_t total;
  };

  explicit ArrivalLog(const std::string& path) : path_(path) {}

  // Reads what was appended since the last call.
  void Update() {
    Handle file(CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset_);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return;
    char buffer[8192];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      offset_ += got;
      pending_.append(buffer, got);
    }
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      char* rest = nullptr;
      const long long ns = std::strtoll(line.c_str(), &rest, 10);
      const unsigned long long total = std::strtoull(rest, nullptr, 10);
      arrivals_.push_back({ns, total});
    }
  }

  std::uint64_t Total() const { return arrivals_.empty() ? 0 : arrivals_.back().total; }
  long long LastNs() const { return arrivals_.empty() ? 0 : arrivals_.back().ns; }

  // When the printer had its first `total` bytes (0 if it does not have them yet).
  long long WhenReached(std::uint64_t total) const {
    for (const Arrival& a : arrivals_) {
      if (a.total >= total) return a.ns;
    }
    return 0;
  }

  // Whether the last arrival lies after `since` and not beyond the next second: false
  // when the printer's clock is not the one the performance counter counts.
  bool LastAfter(long long since) const { return LastNs() >= since && LastNs() <= NowNs() + 1000000000LL; }

  // Waits until something has arrived after `since` and then nothing for quietMs (true),
  // or timeoutMs has passed, or nothing arrived in the first firstMs (false).
  bool WaitQuiet(long long since, int quietMs, int timeoutMs, int firstMs) {
    const long long now0 = NowNs();
    const long long deadline = now0 + timeoutMs * 1000000LL;
    const long long firstDeadline = now0 + firstMs * 1000000LL;
    for (;;) {
      Update();
      const long long now = NowNs();
      const bool arrived = LastNs() >= since;
      if (arrived && now - LastNs() >= quietMs * 1000000LL) return true;
      if (now >= deadline || (!arrived && now >= firstDeadline)) return false;
      Sleep(5);
    }
  }

  // Waits until the printer has `total` bytes (true), or timeoutMs has passed (false).
  bool WaitTotal(std::uint64_t total, int timeoutMs) {
    const long long deadline = NowNs() + timeoutMs * 1000000LL;
    for (;;) {
      Update();
      if (Total() >= total) return true;
      if (NowNs() >= deadline) return false;
      Sleep(1);
    }
  }

 private:
  std::string path_;
  std::uint64_t offset_ = 0;
  std::string pending_;
  std::vector<Arrival> arrivals_;
};

// The results file: one record per line, words separated by spaces.
class Results {
 public:
  explicit Results(const char* path) : file_(std::fopen(path, "wb")) {}
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
  ~Results() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  __attribute__((format(printf, 2, 3))) void Line(const char* format, ...) {
    if (!file_) return;
    va_list words;
    va_start(words, format);
    std::vfprintf(file_, format, words);
    va_end(words);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

}  // namespace bench

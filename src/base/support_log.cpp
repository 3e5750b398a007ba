#include "base/support_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "base/lasting.h"
#include "base/registry_key.h"
#include "platform/platform.h"

namespace kd::support {

namespace {

// The most a process holds queued before it counts lines instead of keeping them.
constexpr std::size_t kMaxQueuedBytes = 1024 * 1024;
// How long the writer thread waits for more lines before it ends.
constexpr auto kWriterIdle = std::chrono::milliseconds(200);
// How long a write waits for another process's write to the same log.
constexpr std::uint32_t kFileLockMs = 2000;
constexpr const char kFileMutexName[] = "KD-R310 support log";

struct Settings {
  Level level = Level::Off;
  std::string folder = kDefaultFolder;
  std::uint64_t maxBytes = std::uint64_t{kDefaultMaxSizeKb} * 1024;
};

Level LevelFromText(const std::string& text) {
  static constexpr std::pair<const char*, Level> kNames[] = {
      {"off", Level::Off}, {"errors", Level::Errors}, {"calls", Level::Calls}, {"detailed", Level::Detailed}};
  std::string lower;
  for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& [name, level] : kNames) {
    if (lower == name) return level;
  }
  char* end = nullptr;
  const long number = std::strtol(lower.c_str(), &end, 10);
  if (end == lower.c_str() || *end != '\0') return Level::Off;
  return static_cast<Level>(std::clamp<long>(number, 0, static_cast<long>(Level::Detailed)));
}

Settings ReadSettings() {
  Settings settings;
  CRegistryKey key;
  if (key.Open(platform::RegRoot::LocalMachine, kRegistryKey, platform::kKeyRead) != 0) return settings;
  if (const auto level = key.ReadString("Level")) settings.level = LevelFromText(level.get());
  if (const auto folder = key.ReadString("Folder"); folder && *folder.get() != '\0') settings.folder = folder.get();
  while (settings.folder.size() > 1 && (settings.folder.back() == '\\' || settings.folder.back() == '/')) {
    settings.folder.pop_back();
  }
  if (const auto size = key.ReadString("MaxSizeKB")) {
    char* end = nullptr;
    const unsigned long kb = std::strtoul(size.get(), &end, 10);
    if (end != size.get()) {
      settings.maxBytes = std::uint64_t{std::max<unsigned long>(kb, kSmallestMaxSizeKb)} * 1024;
    }
  }
  return settings;
}

std::string TimeText() {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

// Control characters and line ends never reach the file as they are.
void AppendEscaped(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
    line += escape;
  }
}

class SupportLog {
 public:
  bool On(Level level) {
    std::int32_t current = level_.load(std::memory_order_acquire);
    if (current < 0) {
      Reload();
      current = level_.load(std::memory_order_acquire);
    }
    return level != Level::Off && static_cast<std::int32_t>(level) <= current;
  }

  void Reload() {
    Settings settings = ReadSettings();
    const std::lock_guard<std::mutex> guard(lock_);
    folder_ = std::move(settings.folder);
    maxBytes_ = settings.maxBytes;
    level_.store(static_cast<std::int32_t>(settings.level), std::memory_order_release);
  }

  void Queue(std::string line) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (queuedBytes_ + line.size() > kMaxQueuedBytes) {
      ++dropped_;
      return;
    }
    queuedBytes_ += line.size();
    queued_.push_back(std::move(line));
    if (writerRunning_) {
      more_.notify_one();
      return;
    }
    static const bool flushAtExit = (platform::AtNormalExit(&support::ProcessDetach), true);
    (void)flushAtExit;
    // The writer ends when the log is idle, so that no thread of the module waits on
    // for ever in a process that no longer logs.
    auto writer = platform::Thread::CreateSuspended([this] { WriterLoop(); }, false);
    if (!writer) return;  // written at the next line or flush
    writerRunning_ = true;
    writer->Resume();
    writer->Detach();
    writer_ = std::move(writer);  // kept until the next one starts: its start reads it
  }

  void Flush() {
    const std::lock_guard<std::mutex> writing(writing_);
    WriteQueued();
  }

  // The system may have ended the writer (or any thread that was queueing) while it held
  // a lock: the end of the process never waits for one, and leaves the lines then.
  void ProcessDetach() {
    const std::unique_lock<std::mutex> writing(writing_, std::try_to_lock);
    if (!writing.owns_lock()) return;
    std::unique_lock<std::mutex> queue(lock_, std::try_to_lock);
    if (!queue.owns_lock()) return;
    WriteQueued(std::move(queue));
  }

 private:
  void WriterLoop() {
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock_);
        if (!more_.wait_for(guard, kWriterIdle, [this] { return !queued_.empty(); })) {
          writerRunning_ = false;
          return;
        }
      }
      Flush();
    }
  }

  // Takes what is queued and appends it to the file; called with writing_ held, so that
  // batches reach the file in the order they were queued.
  void WriteQueued() { WriteQueued(std::unique_lock<std::mutex>(lock_)); }

  // The same with lock_ already held by queue.
  void WriteQueued(std::unique_lock<std::mutex> queue) {
    std::vector<std::string> lines;
    std::string folder;
    std::uint64_t maxBytes = 0;
    {
      const std::unique_lock<std::mutex> guard(std::move(queue));
      lines.swap(queued_);
      queuedBytes_ = 0;
      if (dropped_ != 0) {
        lines.push_back(TimeText() + " P" + std::to_string(platform::CurrentProcessId()) + " T" +
                        std::to_string(platform::CurrentThreadId()) + " - ERROR " + std::to_string(dropped_) +
                        " lines not logged: the log could not keep up\n");
        dropped_ = 0;
      }
      folder = folder_;
      maxBytes = maxBytes_;
    }
    if (lines.empty()) return;
    AppendToFile(folder, maxBytes, lines);
  }

  void AppendToFile(const std::string& folder, std::uint64_t maxBytes, const std::vector<std::string>& lines) {
    const std::string path = folder + "\\" + kFileName;
    const std::string previous = folder + "\\" + kPreviousFileName;
    const std::uint64_t fileLimit = maxBytes / 2;
    platform::SysError ignored = platform::kErrorSuccess;
    const platform::NamedMutex mutex = platform::NamedMutex::Create(kFileMutexName, ignored);
    // Another process that holds the log for longer than this has died or hangs; the lines
    // are written all the same (an append by itself loses nothing).
    const bool locked = mutex.LockFor(kFileLockMs) != platform::LockResult::TimedOut;
    std::uint64_t size = platform::FileSize(path).value_or(0);
    std::string chunk;
    const auto writeChunk = [&] {
      if (!chunk.empty()) platform::AppendTextMode(path, chunk);
      chunk.clear();
    };
    for (const std::string& line : lines) {
      // Stored with CR LF for its LF: one byte more on disk.
      const std::uint64_t stored = line.size() + 1;
      if (size + chunk.size() + stored > fileLimit && size + chunk.size() != 0) {
        writeChunk();
        // Should the file not move (a reader holds it), it goes: the log stays bounded.
        if (!platform::MoveFileReplacing(path, previous)) platform::RemoveFile(path);
        size = platform::FileSize(path).value_or(0);
      }
      if (stored > fileLimit) continue;  // a line longer than a file can hold is left out
      chunk += line;
      ++size;  // the CR that text mode adds
    }
    writeChunk();
    if (locked) mutex.Unlock();
  }

  std::atomic<std::int32_t> level_{-1};  // -1: not read yet
  std::mutex lock_;                      // everything below; held only to queue or take lines
  std::condition_variable more_;
  std::vector<std::string> queued_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool writerRunning_ = false;
  std::unique_ptr<platform::Thread> writer_;
  std::string folder_ = kDefaultFolder;
  std::uint64_t maxBytes_ = std::uint64_t{kDefaultMaxSizeKb} * 1024;
  std::mutex writing_;  // one batch at a time goes to the file
};

SupportLog& Log() {
  static Lasting<SupportLog> log;
  return log.get();
}

}  // namespace

bool On(Level level) { return Log().On(level); }

void Write(Level level, std::string_view device, std::string_view kind, std::string_view text) {
  if (!On(level)) return;
  std::string line = TimeText();
  line += " P" + std::to_string(platform::CurrentProcessId());
  line += " T" + std::to_string(platform::CurrentThreadId());
  line += ' ';
  if (device.empty()) device = "-";
  for (const char c : device) line += (c == ' ' ? '_' : c);  // one field: spaces would split it
  line += ' ';
  line += kind;
  line += ' ';
  AppendEscaped(line, text);
  line += '\n';
  Log().Queue(std::move(line));
}

void Reload() { Log().Reload(); }
void Flush() { Log().Flush(); }
void ProcessDetach() { Log().ProcessDetach(); }

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string Quoted(std::string_view text, std::size_t limit) {
  std::string quoted = "\"";
  const std::string_view shown = text.substr(0, std::min(limit, text.size()));
  for (const char c : shown) {
    switch (c) {
      case '\\': quoted += "\\\\"; break;
      case '"': quoted += "\\\""; break;
      case '\r': quoted += "\\r"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
          quoted += c;
        } else {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
          quoted += escape;
        }
      }
    }
  }
  quoted += '"';
  if (shown.size() < text.size()) quoted += "...(" + std::to_string(text.size()) + " bytes)";
  return quoted;
}

}  // namespace kd::support

#include "device/device_statistics.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/opos.h"
#include "base/trace_log.h"
#include "base/trace_messages.h"
#include "base/xml_text.h"
#include "platform/platform.h"

namespace kd {

namespace {

constexpr const char kFileName[] = "\\KD-R310 statistics.txt";
constexpr const char kMutexName[] = "KD-R310 Statistics";
constexpr std::uint32_t kLockWaitMs = 5000;
// The file holds a few dozen lines; one beyond this size is taken as damaged.
constexpr std::size_t kMaxFileBytes = 1u << 20;
constexpr const char kDamagedSuffix[] = ".damaged";
constexpr const char kStandardGroup[] = "U_";
constexpr const char kManufacturerGroup[] = "M_";

constexpr const char kManufacturer[] = "Keldar";
constexpr const char kModel[] = "KD-R310";
constexpr const char kUnifiedPosVersion[] = "1.10";

using Counts = std::map<std::string, std::uint64_t, std::less<>>;

// The file as this module writes it: "key.Name=value" lines, each ended by a line feed (a
// carriage return before it is taken too), nothing else. nullopt for anything else: a
// file that is read is read whole, and one with a line it cannot read (cut short, a
// number too large, bytes that are no key) is not half believed.
std::optional<Counts> Parse(std::string_view text) {
  Counts counts;
  if (!text.empty() && text.back() != '\n') return std::nullopt;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; })) return std::nullopt;
    std::uint64_t value = 0;
    const std::string_view digits = line.substr(equals + 1);
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || rest != digits.data() + digits.size()) return std::nullopt;
    if (!counts.emplace(key, value).second) return std::nullopt;
  }
  return counts;
}

std::string Format(const Counts& counts) {
  std::string text;
  for (const auto& [name, value] : counts) text += name + "=" + std::to_string(value) + "\n";
  return text;
}

// Where a damaged file is kept, beside the file.
std::string DamagedPath() { return DeviceStatistics::FilePath() + kDamagedSuffix; }

// The counts of the file (none when there is no file); nullopt when they cannot be had:
// a file that cannot be read, or a damaged one that could not be set aside. A damaged
// file is renamed out of the way, with a trace line, before anything is counted anew.
std::optional<Counts> Load() {
  std::vector<std::uint8_t> buffer(kMaxFileBytes + 1);
  const std::string path = DeviceStatistics::FilePath();
  const auto read = platform::ReadFileOnce(path, buffer);
  if (!read) return platform::IsRegularFile(path) ? std::nullopt : std::optional<Counts>(Counts{});
  if (*read <= kMaxFileBytes) {
    if (std::optional<Counts> counts = Parse(std::string_view(reinterpret_cast<const char*>(buffer.data()), *read))) {
      return counts;
    }
  }
  if (!platform::MoveFileReplacing(path, DamagedPath())) return std::nullopt;
  TraceLog(trace::kStatisticsDamaged, DamagedPath().c_str());
  return Counts{};
}

// The file's content, read and changed by one process at a time.
class LockedFile {
 public:
  LockedFile() : mutex_(platform::NamedMutex::Create(kMutexName, ignored_)) {
    locked_ = mutex_.LockFor(kLockWaitMs) != platform::LockResult::TimedOut;
    if (!locked_) return;
    std::optional<Counts> loaded = Load();
    held_ = loaded.has_value();
    if (held_) counts = std::move(*loaded);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() {
    if (locked_) mutex_.Unlock();
  }
  bool held() const { return held_; }
  bool Save() const { return platform::OverwriteFile(DeviceStatistics::FilePath(), Format(counts)); }

  Counts counts;

 private:
  platform::SysError ignored_ = 0;
  platform::NamedMutex mutex_;
  bool locked_ = false;
  bool held_ = false;
};

// Adds counts to the file; false (nothing changed) when it cannot be had or written.
bool AddToFile(const Counts& counts) {
  LockedFile file;
  if (!file.held()) return false;
  for (const auto& [key, count] : counts) file.counts[key] += count;
  return file.Save();
}

// For the key "CashDrawer1" and a counter X this gives "CashDrawer1.X", which keeps devices apart
// in the shared file.
std::string Key(const StatisticsIdentity& identity, const char* counter) {
  return std::string(identity.key) + "." + counter;
}

void AppendElement(std::string& xml, const char* tag, std::string_view text) {
  xml += "<";
  xml += tag;
  xml += ">";
  xml += XmlEscaped(text);
  xml += "</";
  xml += tag;
  xml += ">";
}

}  // namespace

DeviceStatistics::DeviceStatistics(StatisticsIdentity identity, std::span<const StatisticsCounter> counters)
    : identity_(identity), counters_(counters), held_(std::make_shared<Held>()) {}

std::string DeviceStatistics::FilePath() { return platform::LocalAppDataFolder() + kFileName; }

const StatisticsCounter* DeviceStatistics::Find(std::string_view name) const {
  for (const StatisticsCounter& counter : counters_) {
    if (name == counter.name) return &counter;
  }
  return nullptr;
}

// Names must match exactly, blanks included: "A, B" fails on " B". An empty string means
// everything only as the whole list; "A," leaves an empty last name, which is unknown. Overlapping
// entries such as "U_,A" can select a counter twice. On false, selected may already hold earlier
// matches.
bool DeviceStatistics::Select(std::string_view names, std::vector<const StatisticsCounter*>& selected) const {
  const auto group = [&](auto keep) {
    for (const StatisticsCounter& counter : counters_) {
      if (keep(counter)) selected.push_back(&counter);
    }
  };
  if (names.empty()) {
    group([](const StatisticsCounter&) { return true; });
    return true;
  }
  while (true) {
    const std::size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    if (name == kStandardGroup) {
      group([](const StatisticsCounter& c) { return c.standard; });
    } else if (name == kManufacturerGroup) {
      group([](const StatisticsCounter& c) { return !c.standard; });
    } else if (const StatisticsCounter* counter = Find(name)) {
      selected.push_back(counter);
    } else {
      return false;
    }
    if (comma == std::string_view::npos) return true;
    names.remove_prefix(comma + 1);
  }
}

// The counts waiting in memory and the timer that takes them to the file: at the latest
// kSaveAfterMs after the oldest of them came, whatever the device does meanwhile.
struct DeviceStatistics::Held {
  std::mutex lock;  // counts come from the application's calls and from the news thread
  std::condition_variable wake;
  Counts counts;            // by their keys in the file
  std::uint64_t since = 0;  // when the oldest count still held came
  bool quit = false;

  // Takes what is held to the file; kept for another try a moment later when it fails.
  void Save() {
    Counts taken;
    {
      const std::lock_guard<std::mutex> guard(lock);
      taken.swap(counts);
    }
    if (taken.empty() || AddToFile(taken)) return;
    const std::lock_guard<std::mutex> guard(lock);
    if (counts.empty()) since = platform::MonotonicMs();
    for (const auto& [key, count] : taken) counts[key] += count;
  }

  void Run() {
    std::unique_lock<std::mutex> held(lock);
    while (!quit) {
      if (counts.empty()) {
        wake.wait(held);
        continue;
      }
      const std::uint64_t due = since + kSaveAfterMs, now = platform::MonotonicMs();
      if (now < due) {
        wake.wait_for(held, std::chrono::milliseconds(due - now));
        continue;
      }
      held.unlock();
      Save();
      held.lock();
    }
  }
};

DeviceStatistics::~DeviceStatistics() {
  {
    const std::lock_guard<std::mutex> guard(held_->lock);
    held_->quit = true;
  }
  held_->wake.notify_all();
  if (timer_) {
    if (timer_->IsCurrent()) {
      timer_->Detach();
    } else {
      timer_->Join();
    }
  }
  held_->Save();
}

void DeviceStatistics::Add(std::string_view counter, std::uint64_t count) {
  const StatisticsCounter* known = Find(counter);
  if (!known || count == 0) return;
  bool first = false;
  {
    const std::lock_guard<std::mutex> guard(held_->lock);
    first = held_->counts.empty();
    if (first) held_->since = platform::MonotonicMs();
    held_->counts[Key(identity_, known->name)] += count;
    if (!timer_ && !held_->quit) {
      timer_ = platform::Thread::CreateSuspended([held = held_] { held->Run(); }, false);
      if (timer_) timer_->Resume();
    }
  }
  // The timer waits without end only while nothing is held; with counts held it wakes
  // when they are due whatever comes meanwhile. Waking it for every count would cost each
  // counted call a thread switch and, under Wine, round trips to the system.
  if (first) held_->wake.notify_all();
}

void DeviceStatistics::Save() { held_->Save(); }

std::int32_t DeviceStatistics::Set(std::string_view names, std::uint64_t value) {
  std::vector<const StatisticsCounter*> selected;
  if (!Select(names, selected)) return opos::kIllegal;
  // Must precede the loading below: it rewrites the file, and counts held from before the change
  // would otherwise be added on top of the new value later.
  Save();
  LockedFile file;
  if (!file.held()) return opos::kFailure;
  // With a unit of 1000, a value of 3 is stored as 3000, which Retrieve divides back to 3.
  for (const StatisticsCounter* counter : selected) file.counts[Key(identity_, counter->name)] = value * counter->unit;
  return file.Save() ? opos::kSuccess : opos::kFailure;
}

std::int32_t DeviceStatistics::Reset(std::string_view names) { return Set(names, 0); }

std::int32_t DeviceStatistics::Update(std::string_view values) {
  // Checked whole first: a list with a fault changes nothing.
  std::vector<std::pair<std::string_view, std::uint64_t>> pairs;
  std::string_view rest = values;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return opos::kIllegal;
    const std::string_view digits = pair.substr(equals + 1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses "A=", "A=-1" and "A=5x", as well as numbers too large for 64 bits.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return opos::kIllegal;
    std::vector<const StatisticsCounter*> selected;
    // Selected here only to check the name; Set selects again when the value is written.
    if (!Select(pair.substr(0, equals), selected)) return opos::kIllegal;
    pairs.emplace_back(pair.substr(0, equals), value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Applied in order, one file change per pair, so "=0,A=5" clears everything and then sets A. If
  // a write fails, the pairs before it stay changed.
  for (const auto& [names, value] : pairs) {
    if (const std::int32_t result = Set(names, value); result != opos::kSuccess) return result;
  }
  return opos::kSuccess;
}

std::int32_t DeviceStatistics::Retrieve(std::string& buffer) {
  std::vector<const StatisticsCounter*> selected;
  if (!Select(buffer, selected)) return opos::kIllegal;
  Save();
  Counts counts;
  {
    const LockedFile file;
    if (!file.held()) return opos::kFailure;
    counts = file.counts;
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<UPOSStat version=\"1.10.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
      "xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">\n<Equipment>";
  AppendElement(xml, "UnifiedPOSVersion", kUnifiedPosVersion);
  xml += "<DeviceCategory UPOS=\"" + XmlEscaped(identity_.category) + "\"/>";
  AppendElement(xml, "ManufacturerName", kManufacturer);
  AppendElement(xml, "ModelName", kModel);
  // The printer reports neither its serial number nor its firmware over the line.
  for (const char* unknown : {"SerialNumber", "ManufactureDate", "MechanicalRevision", "FirmwareRevision"}) {
    AppendElement(xml, unknown, "");
  }
  AppendElement(xml, "Interface", identity_.connection);
  AppendElement(xml, "InstallationDate", "");
  xml += "</Equipment>\n";
  for (const StatisticsCounter* counter : selected) {
    const auto found = counts.find(Key(identity_, counter->name));
    const std::uint64_t value = found == counts.end() ? 0 : found->second / counter->unit;
    const char* tag = counter->standard ? "Parameter" : "ManufacturerSpecific";
    xml += std::string("<") + tag + ">";
    AppendElement(xml, "Name", counter->name);
    AppendElement(xml, "Value", std::to_string(value));
    xml += std::string("</") + tag + ">\n";
  }
  xml += "</UPOSStat>\n";
  buffer = std::move(xml);
  return opos::kSuccess;
}

}  // namespace kd

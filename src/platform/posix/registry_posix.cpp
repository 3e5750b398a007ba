// POSIX side of the registry: the keys and values of a REGEDIT4 text file, the same
// file that configures a device in the Wine registry. The file is named by the
// environment variable KD_REGISTRY and read again whenever it changes; writes (the
// registration pass) change the copy held by this process.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/platform.h"

namespace kd::platform {

namespace {

// Keeps a parsed registry file in one process-wide map from lower-case full key paths to values
// and answers key lookups from it. The free functions and RegKey::Open take the store's lock, let
// Refresh reload a changed file, then build a full path and look it up or edit the map. An open
// RegKey holds just its path, so QueryInfo and ReadData search the map again on each call and do
// not refresh. Store methods take no lock themselves, so callers must hold it first. A reload
// clears the map, which also drops keys and values written by this process.
constexpr long kStatusOk = 0;
constexpr long kStatusNotFound = 2;
constexpr long kStatusMoreData = 234;

// The data is kept as raw bytes in registry layout: strings carry their closing NUL, and dwords
// are four bytes, low byte first.
struct Value {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

struct Key {
  std::map<std::string, Value> values;  // by lower-case name; "" is the default value
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string RootName(RegRoot root) {
  return root == RegRoot::LocalMachine ? "hkey_local_machine" : "hkey_classes_root";
}

// The store holds the registry as a 64-bit program sees it: the 32-bit view's own
// HKLM\SOFTWARE and HKCR\CLSID are the keys below their WOW6432Node keys, as on Windows.
std::string ViewPath(RegRoot root, const std::string& lowerPath, RegView view) {
  // The path must already be lower case, since the comparisons below are exact.
  if (view != RegView::Bits32) return lowerPath;
  // The whole first component is compared, so "software\foo" is redirected but "softwarefoo\bar"
  // is not. Without a backslash, find gives npos and the entire path is the component.
  const std::string first = lowerPath.substr(0, lowerPath.find('\\'));
  if (root == RegRoot::LocalMachine && first == "software") {
    // The node goes after the first component here, "software\foo" becoming
    // "software\wow6432node\foo", while under the classes root it goes in front: "clsid\x" becomes
    // "wow6432node\clsid\x".
    return "software\\wow6432node" + lowerPath.substr(first.size());
  }
  if (root == RegRoot::ClassesRoot && first == "clsid") return "wow6432node\\" + lowerPath;
  return lowerPath;
}

// Builds the map key used by all lookups and writes. For LocalMachine, "SOFTWARE\Foo\" and Bits32
// it drops the trailing backslash, lowers the case and returns
// "hkey_local_machine\software\wow6432node\foo". An empty path, or one of backslashes alone, names
// the root itself.
std::string FullPath(RegRoot root, const std::string& path, RegView view = kModuleView) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  return trimmed.empty() ? RootName(root) : RootName(root) + "\\" + ViewPath(root, Lower(trimmed), view);
}

// Whether writes under this key are refused, as Windows refuses a user without the
// rights to a root: KD_REGISTRY_READONLY names a root ("HKEY_CLASSES_ROOT") whose keys
// cannot be written or deleted.
bool WriteRefused(const std::string& full) {
  const char* readOnly = std::getenv("KD_REGISTRY_READONLY");
  if (!readOnly || !*readOnly) return false;
  const std::string root = Lower(readOnly);
  // The added backslash keeps the match on a component boundary, so a longer name that merely
  // begins with the root's text is not refused.
  return full == root || full.rfind(root + "\\", 0) == 0;
}

// Parses "..." with the .reg escapes \\ and \" from position pos (at the opening quote).
bool ParseQuoted(const std::string& line, std::size_t& pos, std::string& out) {
  // On success pos ends just past the closing quote, where ParseValueLine expects the equals sign.
  // On failure out may hold part of the text, so callers discard it.
  if (pos >= line.size() || line[pos] != '"') return false;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    // The character after a backslash is taken as it stands, so an escaped quote does not end the
    // string and a doubled backslash yields one.
    if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
    out += c;
  }
  return false;
}

// Reads comma-separated hex bytes, with white space also ending a byte. Empty text succeeds with
// no bytes, and any other character fails the whole list.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!digits.empty()) out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    } else {
      return false;
    }
  }
  // The last byte has no comma after it: in "0a,ff" the comma pushes 0a, and ff is pushed here.
  if (!digits.empty()) out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
  return true;
}

bool ParseData(const std::string& text, Value& value) {
  if (!text.empty() && text[0] == '"') {
    std::size_t pos = 0;
    std::string s;
    if (!ParseQuoted(text, pos, s)) return false;
    value.type = kRegSz;
    value.data.assign(s.begin(), s.end());
    // The NUL counts towards the size that QueryInfo reports, so "ab" is stored as three bytes.
    value.data.push_back(0);
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    // stoul throws on text that is not a number or is out of range; ParseValueLine catches that
    // and leaves the value out.
    const std::uint32_t n = static_cast<std::uint32_t>(std::stoul(text.substr(6), nullptr, 16));
    value.type = kRegDword;
    // Low byte first, as the registry stores a dword: dword:00000102 becomes 02 01 00 00.
    value.data = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 24)};
    return true;
  }
  if (text.rfind("hex:", 0) == 0) {
    value.type = kRegBinary;
    return ParseHexBytes(text.substr(4), value.data);
  }
  if (text.rfind("hex(", 0) == 0) {
    const std::size_t close = text.find("):");
    if (close == std::string::npos) return false;
    // The type number in the brackets is hexadecimal, so "hex(2):41,00" gives type 2 with the
    // bytes 41 and 00.
    value.type = static_cast<std::uint32_t>(std::stoul(text.substr(4, close - 4), nullptr, 16));
    return ParseHexBytes(text.substr(close + 2), value.data);
  }
  return false;
}

class Store {
 public:
  static Store& Instance() {
    static Store store;
    return store;
  }

  // Held by the caller across Refresh and the work that follows, because a reload invalidates the
  // pointers Find returns. It is not recursive, so code holding it must not call the public
  // registry functions.
  std::mutex lock;

  // Reads the configured file again when its name, size or time changed.
  void Refresh() {
    const char* configured = std::getenv("KD_REGISTRY");
    const std::string file = configured ? configured : "";
    struct stat info {};
    const bool present = !file.empty() && ::stat(file.c_str(), &info) == 0;
    const std::string stamp = present
                                  ? file + "|" + std::to_string(info.st_size) + "|" +
                                        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec)
                                  : file;
    if (stamp == stamp_) return;
    stamp_ = stamp;
    keys_.clear();
    if (present) Load(file);
  }

  Key* Find(const std::string& full) {
    auto it = keys_.find(full);
    return it == keys_.end() ? nullptr : &it->second;
  }

  Key& Create(const std::string& full) {
    // Creating a key creates its parents, as RegCreateKeyEx does.
    for (std::size_t pos = full.find('\\'); pos != std::string::npos; pos = full.find('\\', pos + 1)) {
      // try_emplace leaves an existing parent and its values untouched. SubkeyCount depends on
      // parents being present, as it counts direct children that have their own entry.
      keys_.try_emplace(full.substr(0, pos));
    }
    return keys_[full];
  }

  // Returns -1 for a missing key, which RegDeleteKeyOnly tells apart from a key with no children.
  long SubkeyCount(const std::string& full) const {
    if (!keys_.count(full)) return -1;
    const std::string prefix = full + "\\";
    long count = 0;
    // The map is sorted, so all descendants lie together from the prefix onwards. A further
    // backslash marks a deeper level: below "a", "a\b" counts and "a\b\c" does not.
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
      if (it->first.find('\\', prefix.size()) == std::string::npos) ++count;
    }
    return count;
  }

  bool Erase(const std::string& full) { return keys_.erase(full) > 0; }

 private:
  void Load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::string current;
    bool deleting = false;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      while (!line.empty() && line.back() == '\\') {  // continued hex lists
        std::string next;
        // At the end of the file the backslash stays on the line, so an unfinished hex list fails
        // to parse and its value is left out.
        if (!std::getline(in, next)) break;
        line.pop_back();
        std::size_t start = next.find_first_not_of(" \t");
        line += start == std::string::npos ? "" : next.substr(start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
      }
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[' && line.back() == ']') {
        std::string name = line.substr(1, line.size() - 2);
        // A section written "[-KEY]" removes that key and everything below it, and value lines up
        // to the next section are skipped.
        deleting = !name.empty() && name[0] == '-';
        if (deleting) name.erase(0, 1);
        current = Lower(name);
        if (current.rfind("hkey_current_user", 0) == 0 || current.rfind("hkey_users", 0) == 0) {
          // Per-user sections are not kept; the empty name makes the value lines below them be
          // skipped.
          current.clear();
        } else if (deleting) {
          EraseTree(current);
        } else {
          Create(current);
        }
        continue;
      }
      // This also passes over the REGEDIT4 heading, which comes before any section has set a
      // current key.
      if (current.empty() || deleting) continue;
      ParseValueLine(line, keys_[current]);
    }
  }

  void ParseValueLine(const std::string& line, Key& key) {
    std::size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
      // The name stays empty for "@", which is how the default value is keyed.
      pos = 1;
    } else if (!ParseQuoted(line, pos, name)) {
      return;
    }
    if (pos >= line.size() || line[pos] != '=') return;
    const std::string data = line.substr(pos + 1);
    // A bare minus sign deletes the value, including one set earlier in the same file.
    if (data == "-") {
      key.values.erase(Lower(name));
      return;
    }
    Value value;
    try {
      if (ParseData(data, value)) key.values[Lower(name)] = std::move(value);
    } catch (const std::exception&) {
      // a malformed number: the value is left out, as regedit would refuse it
    }
  }

  void EraseTree(const std::string& full) {
    const std::string prefix = full + "\\";
    keys_.erase(full);
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.rfind(prefix, 0) == 0;)
      it = keys_.erase(it);
  }

  // Starts unlike the stamp of an unset variable or an ordinary file, so the first Refresh does
  // not stop at the comparison.
  std::string stamp_ = "\x01";
  std::map<std::string, Key> keys_;
};

}  // namespace

// Holding the path rather than a pointer lets an open key outlive a reload. If its entry has gone,
// later reads return kStatusNotFound.
struct RegKey::Impl {
  std::string full;
};

RegKey::RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
// Defined where Impl is complete, which deleting it requires.
RegKey::~RegKey() = default;

long RegKey::Open(RegRoot root, const std::string& path, std::uint32_t /*access*/, RegView view) {
  // Reset first, so a failed Open leaves the object closed even if it was open before.
  impl_.reset();
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  const std::string full = FullPath(root, path, view);
  if (!store.Find(full)) return kStatusNotFound;
  impl_ = std::make_unique<Impl>();
  impl_->full = full;
  return kStatusOk;
}

bool RegKey::is_open() const { return impl_ != nullptr; }
void RegKey::Close() { impl_.reset(); }

long RegKey::QueryInfo(const std::string& valueName, std::uint32_t& type, std::uint32_t& size) const {
  if (!impl_) return static_cast<long>(kErrorInvalidHandle);
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  const Key* key = store.Find(impl_->full);
  if (!key) return kStatusNotFound;
  auto it = key->values.find(Lower(valueName));
  if (it == key->values.end()) return kStatusNotFound;
  type = it->second.type;
  size = static_cast<std::uint32_t>(it->second.data.size());
  return kStatusOk;
}

// On entry size is the buffer's capacity; on success it becomes the bytes copied.
long RegKey::ReadData(const std::string& valueName, std::uint8_t* buffer, std::uint32_t& size) const {
  if (!impl_) return static_cast<long>(kErrorInvalidHandle);
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  const Key* key = store.Find(impl_->full);
  if (!key) return kStatusNotFound;
  auto it = key->values.find(Lower(valueName));
  if (it == key->values.end()) return kStatusNotFound;
  const auto& data = it->second.data;
  if (data.size() > size) {
    // Nothing is copied here; the needed size is handed back so the caller can retry with a larger
    // buffer.
    size = static_cast<std::uint32_t>(data.size());
    return kStatusMoreData;
  }
  std::copy(data.begin(), data.end(), buffer);
  size = static_cast<std::uint32_t>(data.size());
  return kStatusOk;
}

bool RegKeyExists(RegRoot root, const std::string& path, RegView view) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  return store.Find(FullPath(root, path, view)) != nullptr;
}

long RegSetDefault(RegRoot root, const std::string& path, const std::string& value) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  // Checked before Create, so a refused write leaves no new parent keys behind.
  if (WriteRefused(FullPath(root, path))) return static_cast<long>(kErrorAccessDenied);
  Value stored;
  stored.type = kRegSz;
  stored.data.assign(value.begin(), value.end());
  stored.data.push_back(0);
  store.Create(FullPath(root, path)).values[""] = std::move(stored);
  return kStatusOk;
}

long RegDeleteKeyOnly(RegRoot root, const std::string& path) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  const std::string full = FullPath(root, path);
  // The refusal comes before the existence check, so a missing key under a read-only root reports
  // access denied rather than not found.
  if (WriteRefused(full)) return static_cast<long>(kErrorAccessDenied);
  const long subkeys = store.SubkeyCount(full);
  if (subkeys < 0) return kStatusNotFound;
  if (subkeys > 0) return static_cast<long>(kErrorAccessDenied);  // RegDeleteKey keeps keys with children
  store.Erase(full);
  return kStatusOk;
}

long RegSubkeyCount(RegRoot root, const std::string& path) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  return store.SubkeyCount(FullPath(root, path));
}

std::optional<std::string> RegGetDefault(RegRoot root, const std::string& path, RegView view) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> guard(store.lock);
  store.Refresh();
  const Key* key = store.Find(FullPath(root, path, view));
  if (!key) return std::nullopt;
  auto it = key->values.find("");
  if (it == key->values.end() || it->second.type != kRegSz) return std::nullopt;
  std::string text(it->second.data.begin(), it->second.data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace kd::platform

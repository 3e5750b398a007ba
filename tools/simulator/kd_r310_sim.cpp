// A simulated KD-R310 on the far end of a virtual serial line (a pty): it answers as the
// printer does and, with --out-dir, prints what it is told as PNG receipts with a
// decoded command log. `kd-r310-sim --help` lists the options.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "escpos_decoder.h"
#include "font.h"
#include "renderer.h"

namespace {

constexpr const char* kUsage = R"(usage: kd-r310-sim --link PATH [options]
       kd-r310-sim --replay FILE --out-dir DIR [--job NAME] [options]

A simulated KD-R310 receipt printer on a pty.

  --link PATH          symlink to the pty slave the service objects open (Wine:
                       $WINEPREFIX/dosdevices/comN; host build: a device path)
  --record FILE        append every received byte to FILE as it arrives
  --log FILE           one decoded line per command (default with --out-dir:
                       DIR/NAME.log)
  --control FIFO       a FIFO taking one command per line: power on|off, online,
                       offline, cover open|closed, paper ok|near|out, sensor high|low,
                       drawer open|closed, identity KELDAR|_EPSON|none,
                       notice online|7#|7$|ff, send HH HH ..., reading stop|go,
                       lose status (the next status block is not sent, as if
                       lost on the line), quit
  --modem-dir DIR      where the modem-line file of the slave (DIR/ptsN) is kept for
                       the preloaded modem-line library (default $KD_MODEM_DIR); CTS
                       and DSR are high while the printer is on and on line. Clients
                       of the pty run with
                       LD_PRELOAD='<build>/modem/$LIB/libkd_modem_lines.so'
  --baud N             pace reading at this line rate (10 bits a byte), 50 to
                       4000000
  --arrivals FILE      one line per read: CLOCK_MONOTONIC_RAW nanoseconds when its
                       last byte was in, and the count of bytes so far
  --sent FILE          one line per status block sent and per change of the modem
                       lines: CLOCK_MONOTONIC_RAW nanoseconds once it was written
                       (the lines: when they began to change), then "status" and the four bytes in hex, or "lines" and the
                       TIOCM bits
  --identity NAME      the answer to GS I 66: KELDAR (default), _EPSON or none
  --identity-delay MS  answer GS I 66 this much later (at most 60000)
  --open-level LEVEL   the sensor level of an open drawer: high (default) or low
  --offline            start off line (CTS low)
  --power on|off       on (default), or off: start switched off, bytes are
                       recorded (no command read from them) and nothing is answered
  --ready FILE         written with the slave's path once everything is in place
  --out-dir DIR        render what is printed: DIR/NAME-1.png, DIR/NAME-2.png, ...
                       (a cut ends a receipt) and the command log DIR/NAME.log
  --job NAME           the name of the rendered files (default receipt)
  --replay FILE        render a recorded byte stream instead of opening a pty
  --font-a FILES       console fonts (PSF, colon-separated, the first that has a
                       character draws it) for font A, 12 x 24
  --font-b FILES       the same for font B, drawn in 9 x 17 cells
  --help               print this and exit
)";

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The colon-separated paths of Debian's console fonts by name.
std::string ConsoleFonts(std::initializer_list<const char*> names) {
  std::string paths;
  for (const char* name : names) {
    if (!paths.empty()) paths += ':';
    paths += std::string("/usr/share/consolefonts/") + name + ".psf.gz";
  }
  return paths;
}

struct Options {
  std::string link, record, log, control, modemDir, ready, outDir, job = "receipt", replay, arrivals, sent;
  // Uni2 has Latin, Cyrillic, Greek and box drawing; CyrKoi adds the block elements, the
  // others the letters of the other code tables (Arabic and Thai only at 16 dots, drawn
  // larger for font A).
  std::string fontA =
      ConsoleFonts({"Uni2-Terminus24x12", "CyrKoi-Terminus24x12", "Lat15-Terminus24x12", "Lat2-Terminus24x12",
                    "Lat7-Terminus24x12", "FullGreek-Terminus24x12", "CyrAsia-Terminus24x12", "Hebrew-Terminus24x12",
                    "Vietnamese-Terminus24x12", "Vietnamese-Fixed16", "Arabic-Fixed16", "Thai-Fixed16"});
  std::string fontB =
      ConsoleFonts({"Uni2-Terminus16", "CyrKoi-Terminus16", "Lat15-Terminus16", "Lat2-Terminus16", "Lat7-Terminus16",
                    "FullGreek-Terminus16", "CyrAsia-Terminus16", "Hebrew-Terminus16", "Vietnamese-Terminus16",
                    "Vietnamese-Fixed16", "Arabic-Fixed16", "Thai-Fixed16"});
  std::string identity = "KELDAR";
  unsigned baud = 0;
  unsigned identityDelayMs = 0;  // a slow printer: its identity follows GS I 66 this late
  bool online = true;
  bool powered = true;
  bool openLevelHigh = true;
};

struct PrinterState {
  bool powered = true;
  bool online = true;
  bool coverOpen = false;
  bool nearEnd = false;
  bool paperOut = false;
  bool sensorHigh = false;
  bool statusBack = false;  // automatic status messages, turned on by FS a 15
  bool reading = true;      // false: a frozen printer, which takes nothing off the line
  std::string identity = "KELDAR";
};

constexpr int kPngMargin = 16;

// Writes a file under a temporary name and renames it into place, so that a reader sees
// the old file or the whole new one.
template <typename WriteTo>
bool ReplaceFile(const std::string& path, WriteTo write) {
  const std::string tmp = path + ".tmp";
  if (!write(tmp)) {
    ::unlink(tmp.c_str());
    return false;
  }
  return ::rename(tmp.c_str(), path.c_str()) == 0;
}

bool LoadFonts(sim::Font& font, const std::string& files) {
  std::istringstream list(files);
  bool any = false;
  for (std::string file; std::getline(list, file, ':');) {
    if (!file.empty()) any = font.Load(file) || any;
  }
  return any;
}

// Renders what the printer is told and writes each finished receipt as a PNG.
class Paper {
 public:
  explicit Paper(const Options& options) : options_(options), renderer_(fontA_, fontB_) {
    if (options_.outDir.empty()) return;
    enabled_ = LoadFonts(fontA_, options_.fontA) && LoadFonts(fontB_, options_.fontB);
    if (!enabled_) std::fprintf(stderr, "kd-r310-sim: cannot load the fonts; nothing is rendered\n");
  }
  void Execute(const sim::Command& command) {
    if (!enabled_) return;
    renderer_.Execute(command);
    Write();
  }
  void Finish() {
    if (!enabled_) return;
    renderer_.Finish();
    Write();
  }

 private:
  void Write() {
    for (const sim::Bitmap& receipt : renderer_.TakeReceipts()) {
      const std::string path = options_.outDir + "/" + options_.job + "-" + std::to_string(++count_) + ".png";
      const bool written =
          ReplaceFile(path, [&](const std::string& tmp) { return sim::WritePng(receipt, tmp, kPngMargin); });
      if (!written) std::fprintf(stderr, "kd-r310-sim: cannot write %s\n", path.c_str());
    }
  }
  const Options& options_;
  sim::Font fontA_, fontB_;
  sim::Renderer renderer_;
  bool enabled_ = false;
  int count_ = 0;
};

class SimulatedPrinter {
 public:
  SimulatedPrinter(Options options) : options_(std::move(options)), paper_(options_) {
    state_.online = options_.online;
    state_.powered = options_.powered;
    state_.sensorHigh = !options_.openLevelHigh;  // drawer closed
    state_.identity = options_.identity;
  }

  bool Start() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return Fail("pty");
    slave_ = ::ptsname(master_);
    // Holding the slave open keeps the master readable while no client has it open.
    holder_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(holder_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(holder_, TCSANOW, &raw);
    if (!options_.link.empty()) {
      ::unlink(options_.link.c_str());
      if (::symlink(slave_.c_str(), options_.link.c_str()) != 0) return Fail("link");
    }
    if (!options_.control.empty()) {
      ::unlink(options_.control.c_str());
      if (::mkfifo(options_.control.c_str(), 0600) != 0) return Fail("fifo");
      control_ = ::open(options_.control.c_str(), O_RDWR | O_NONBLOCK);
    }
    UpdateModemLines();
    if (!options_.ready.empty()) {
      const std::string tmp = options_.ready + ".tmp";
      std::ofstream(tmp) << slave_ << "\n";
      ::rename(tmp.c_str(), options_.ready.c_str());
    }
    return true;
  }

  void Run() {
    WriteLog();
    while (!g_stop) {
      pollfd fds[2] = {{master_, static_cast<short>(state_.reading ? POLLIN : 0), 0}, {control_, POLLIN, 0}};
      const nfds_t count = control_ >= 0 ? 2 : 1;
      // Bytes already waiting when a paced line falls free follow the last ones without a gap.
      const bool followOn = lineBusy_ && ::poll(fds, count, 0) > 0 && (fds[0].revents & POLLIN);
      if (!followOn) ::poll(fds, count, 50);
      lineBusy_ = false;
      if (fds[0].revents & POLLIN) ReadLine(followOn);
      if (control_ >= 0 && (fds[1].revents & POLLIN)) ReadControl();
    }
  }

  // Renders a recorded stream as if it had arrived on the line.
  void Replay(const std::vector<std::uint8_t>& bytes) {
    for (const sim::Command& command : decoder_.Feed(bytes.data(), bytes.size())) Execute(command);
  }

  ~SimulatedPrinter() {
    for (const sim::Command& command : decoder_.Flush()) Execute(command);
    paper_.Finish();
    WriteLog();
    if (!options_.link.empty()) ::unlink(options_.link.c_str());
    if (!options_.control.empty()) ::unlink(options_.control.c_str());
    if (!ModemFile().empty()) ::unlink(ModemFile().c_str());
  }

 private:
  bool Fail(const char* what) {
    std::fprintf(stderr, "kd-r310-sim: %s: %s\n", what, std::strerror(errno));
    return false;
  }

  std::string ModemFile() const {
    const std::string dir = !options_.modemDir.empty()    ? options_.modemDir
                            : std::getenv("KD_MODEM_DIR") ? std::getenv("KD_MODEM_DIR")
                                                          : "";
    if (dir.empty() || slave_.rfind("/dev/pts/", 0) != 0) return {};
    return dir + "/pts" + slave_.substr(9);
  }

  void UpdateModemLines() {
    const std::string file = ModemFile();
    if (file.empty()) return;
    const int lines = state_.powered && state_.online ? (TIOCM_CTS | TIOCM_DSR) : 0;
    const long long changed = RawNanoseconds();
    const std::string tmp = file + ".tmp";
    std::ofstream(tmp) << lines << "\n";
    ::rename(tmp.c_str(), file.c_str());
    NoteSent("lines " + std::to_string(lines), changed);
  }

  // The moment news left the printer, for a bench that times how soon it is heard.
  void NoteSent(const std::string& what, long long at = RawNanoseconds()) {
    if (options_.sent.empty()) return;
    if (!sent_.is_open()) sent_.open(options_.sent, std::ios::app);
    sent_ << at << ' ' << what << '\n' << std::flush;
  }

  // Reads what the line delivers. Paced, the line is a clock: the bytes of a read are in
  // once their line time has passed after the previous ones (when they followed on) or
  // after now (when the line was idle), and the next read waits for that moment.
  void ReadLine(bool followOn) {
    std::uint8_t buffer[256];
    const std::size_t chunk = options_.baud ? 16 : sizeof(buffer);
    const ssize_t n = ::read(master_, buffer, chunk);
    if (n <= 0) {
      if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    auto in = now;
    if (options_.baud) {
      in = (followOn ? lineFree_ : now) +
           std::chrono::nanoseconds(static_cast<long long>(n) * 10 * 1000000000LL / options_.baud);
      lineFree_ = in;
    }
    Record(buffer, static_cast<std::size_t>(n));
    received_ += static_cast<std::uint64_t>(n);
    NoteArrival(RawNanoseconds() + std::chrono::duration_cast<std::chrono::nanoseconds>(in - now).count());
    if (state_.powered) {
      for (const sim::Command& command : decoder_.Feed(buffer, static_cast<std::size_t>(n))) Execute(command);
    } else {
      Log("OFF " + Hex(buffer, static_cast<std::size_t>(n)) + "   ; received while switched off");
    }
    WriteLog();
    if (options_.baud) {
      std::this_thread::sleep_until(lineFree_);
      lineBusy_ = true;
    }
  }

  static long long RawNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  }

  void NoteArrival(long long rawNanoseconds) {
    if (options_.arrivals.empty()) return;
    if (!arrivals_.is_open()) arrivals_.open(options_.arrivals, std::ios::app);
    arrivals_ << rawNanoseconds << ' ' << received_ << '\n' << std::flush;
  }

  void Record(const std::uint8_t* data, std::size_t count) {
    if (options_.record.empty()) return;
    std::ofstream out(options_.record, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
  }

  // The decoded log, begun empty at the start and appended to after each read with the
  // lines decoded since (there is a log only when one is asked for): a read costs its own
  // lines only, however long the log has grown, so a paced reader keeps up with its line.
  void Log(const std::string& line) {
    if (options_.log.empty()) return;
    logText_ += line + "\n";
    logChanged_ = true;
  }

  void WriteLog() {
    if (!logChanged_ || options_.log.empty()) return;
    logChanged_ = false;
    std::ofstream out(options_.log, std::ios::binary | (logBegun_ ? std::ios::app : std::ios::trunc));
    out << logText_;
    if (out.flush()) {
      logBegun_ = true;
      logText_.clear();
    }
  }

  // Bytes in hex; past limit, the count of them instead of the rest.
  static std::string Hex(const std::uint8_t* bytes, std::size_t count, std::size_t limit = SIZE_MAX) {
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < count && i < limit; ++i) {
      std::snprintf(hex, sizeof(hex), "%s%02X", i == 0 ? "" : " ", bytes[i]);
      text += hex;
    }
    if (count > limit) text += " ... (" + std::to_string(count) + " bytes)";
    return text;
  }

  // Switched off, the printer loses the command it was reading (a run of text before it
  // has arrived all the same) and takes nothing from the line; switched on, it reads from
  // a command's start in its first code table, as a printer does after its power-on reset.
  void SetPower(bool on) {
    if (on == state_.powered) return;
    if (!on) {
      for (const sim::Command& command : decoder_.Flush()) Execute(command);
      const std::vector<std::uint8_t> lost = decoder_.Drop();
      Log(lost.empty() ? std::string("POWER off   ; switched off between commands")
                       : "POWER off " + Hex(lost.data(), lost.size(), 24) + "   ; switched off: this command is lost");
    } else {
      commandLog_ = {};
      Log("POWER on   ; switched on: commands are read afresh");
    }
    state_.powered = on;
    WriteLog();
  }

  void Execute(const sim::Command& command) {
    Log(commandLog_.Line(command));
    if (state_.powered) paper_.Execute(command);
    const auto& b = command.bytes;
    if (command.name == "FS a" && b.size() == 3) {
      state_.statusBack = b[2] != 0;
      if (state_.statusBack) SendStatus();
    } else if (command.name == "ESC p" && b.size() == 5 && state_.powered) {
      // pin 2 (m = 0) or pin 5 (m = 1): either drawer opens; the connector has one sensor
      SetDrawer(true);
    } else if (command.name == "GS I" && b.size() == 3 && b[2] == 0x42) {
      if (state_.identity == "KELDAR" || state_.identity == "_EPSON") {
        std::vector<std::uint8_t> reply(state_.identity.begin(), state_.identity.end());
        reply.push_back(0);
        if (options_.identityDelayMs != 0) ::usleep(options_.identityDelayMs * 1000u);
        Send(reply);
      }
    }
  }

  void Send(const std::vector<std::uint8_t>& bytes) {
    if (state_.powered && !bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      (void)written;
    }
  }

  void SendStatus() {
    if (loseStatus_ > 0) {  // lost on the line: the state has changed, nobody hears it
      --loseStatus_;
      return;
    }
    std::uint8_t b0 = 0x10;
    if (state_.sensorHigh) b0 |= 0x04;
    if (!state_.online) b0 |= 0x08;
    if (state_.coverOpen) b0 |= 0x20;
    std::uint8_t b2 = 0;
    if (state_.nearEnd) b2 |= 0x03;
    if (state_.paperOut) b2 |= 0x0C;
    Send({b0, 0x00, b2, 0x00});
    if (state_.powered) {
      char text[32];
      std::snprintf(text, sizeof(text), "status %02X 00 %02X 00", b0, b2);
      NoteSent(text);
    }
  }

  void SetDrawer(bool open) {
    const bool high = open == options_.openLevelHigh;
    if (high == state_.sensorHigh) return;
    state_.sensorHigh = high;
    Changed();
  }

  void Changed() {
    if (state_.statusBack) SendStatus();
  }

  void ReadControl() {
    char buffer[512];
    const ssize_t n = ::read(control_, buffer, sizeof(buffer));
    if (n <= 0) return;
    controlText_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = controlText_.find('\n')) != std::string::npos;) {
      const std::string line = controlText_.substr(0, end);
      controlText_.erase(0, end + 1);
      RunControl(line);
    }
  }

  // Control commands:
  //   power on|off                 switched off, the printer answers nothing
  //   online | offline             CTS high or low
  //   cover open|closed            the cover sensor
  //   paper ok|near|out            the paper sensors
  //   sensor high|low              the drawer-kick connector's sensor input
  //   drawer open|closed           the drawer, at the sensor level it gives
  //   identity KELDAR|_EPSON|none  the answer to GS I 66 (none: silence)
  //   notice online|7#|7$|ff       send 3B 31 00, 37 23 00, 37 24 00 or FF
  //   send HH HH ...               send raw bytes
  //   lose status                  the next status block is not sent
  //   reading stop|go              frozen: nothing more is taken off the line (it fills)
  //   quit
  void RunControl(const std::string& line) {
    std::istringstream words(line);
    std::string verb, arg;
    words >> verb >> arg;
    if (verb == "power") {
      SetPower(arg == "on");
      UpdateModemLines();
    } else if (verb == "online" || verb == "offline") {
      state_.online = verb == "online";
      UpdateModemLines();
    } else if (verb == "cover") {
      state_.coverOpen = arg == "open";
      Changed();
    } else if (verb == "paper") {
      state_.nearEnd = arg == "near";
      state_.paperOut = arg == "out";
      Changed();
    } else if (verb == "sensor") {
      state_.sensorHigh = arg == "high";
      Changed();
    } else if (verb == "drawer") {
      SetDrawer(arg == "open");
    } else if (verb == "lose" && arg == "status") {
      ++loseStatus_;
    } else if (verb == "identity") {
      state_.identity = arg;
    } else if (verb == "notice") {
      if (arg == "online") Send({0x3B, 0x31, 0x00});
      if (arg == "7#") Send({0x37, 0x23, 0x00});
      if (arg == "7$") Send({0x37, 0x24, 0x00});
      if (arg == "ff") Send({0xFF});
    } else if (verb == "send") {
      std::vector<std::uint8_t> bytes;
      for (std::istringstream hex(line.substr(4)); hex >> arg;) {
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(arg.c_str(), nullptr, 16)));
      }
      Send(bytes);
    } else if (verb == "reading") {
      state_.reading = arg != "stop";
    } else if (verb == "quit") {
      g_stop = 1;
    }
  }

  Options options_;
  Paper paper_;
  PrinterState state_;
  sim::Decoder decoder_;
  sim::CommandLog commandLog_;
  std::string logText_;
  bool logChanged_ = true;  // an empty log is written at the start
  bool logBegun_ = false;   // the log file has been begun empty
  int master_ = -1;
  int holder_ = -1;
  int control_ = -1;
  int loseStatus_ = 0;  // status blocks still to be lost ("lose status")
  std::string slave_;
  std::string controlText_;
  std::chrono::steady_clock::time_point lineFree_{};  // when the last byte read is in
  bool lineBusy_ = false;                             // a paced read has just ended
  std::uint64_t received_ = 0;
  std::ofstream arrivals_;
  std::ofstream sent_;
};

// ---------------------------------------------------------------- the command line
enum OptionId : int {
  kHelp = 'h',
  kLink = 256,
  kRecord,
  kLog,
  kArrivals,
  kSent,
  kControl,
  kModemDir,
  kReady,
  kIdentity,
  kIdentityDelay,
  kBaud,
  kOffline,
  kPower,
  kOpenLevel,
  kOutDir,
  kJob,
  kReplay,
  kFontA,
  kFontB,
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"link", required_argument, nullptr, kLink},
    {"record", required_argument, nullptr, kRecord},
    {"log", required_argument, nullptr, kLog},
    {"arrivals", required_argument, nullptr, kArrivals},
    {"sent", required_argument, nullptr, kSent},
    {"control", required_argument, nullptr, kControl},
    {"modem-dir", required_argument, nullptr, kModemDir},
    {"ready", required_argument, nullptr, kReady},
    {"identity", required_argument, nullptr, kIdentity},
    {"identity-delay", required_argument, nullptr, kIdentityDelay},
    {"baud", required_argument, nullptr, kBaud},
    {"offline", no_argument, nullptr, kOffline},
    {"power", required_argument, nullptr, kPower},
    {"open-level", required_argument, nullptr, kOpenLevel},
    {"out-dir", required_argument, nullptr, kOutDir},
    {"job", required_argument, nullptr, kJob},
    {"replay", required_argument, nullptr, kReplay},
    {"font-a", required_argument, nullptr, kFontA},
    {"font-b", required_argument, nullptr, kFontB},
    {nullptr, 0, nullptr, 0},
};

const char* OptionName(int id) {
  for (const option& o : kLongOptions) {
    if (o.name && o.val == id) return o.name;
  }
  return "?";
}

// A refused command line: the reason on stderr, and the exit code of a usage error.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "kd-r310-sim: %s (--help lists the options)\n", why.c_str());
  return 2;
}

// The whole of text as a decimal number from least to most, or nothing.
std::optional<unsigned> Number(const char* text, unsigned least, unsigned most) {
  const char* end = text + std::strlen(text);
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || stop != end || stop == text || value < least || value > most) return std::nullopt;
  return value;
}

// Reads the command line into options; 0 when it is good, else the exit code (after the
// help, 0 as well, with help set).
int ParseOptions(int argc, char** argv, Options& options, bool& help) {
  ::opterr = 0;  // the messages are ours
  for (int id; (id = ::getopt_long(argc, argv, "+:h", kLongOptions, nullptr)) != -1;) {
    const std::string value = ::optarg ? ::optarg : "";
    const auto number = [&](unsigned least, unsigned most, unsigned& out) {
      const auto n = Number(value.c_str(), least, most);
      if (n) out = *n;
      return n ? 0
               : Refuse("--" + std::string(OptionName(id)) + " takes a number from " + std::to_string(least) + " to " +
                        std::to_string(most) + ", not \"" + value + "\"");
    };
    const auto choice = [&](std::initializer_list<const char*> allowed) {
      for (const char* a : allowed) {
        if (value == a) return 0;
      }
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : "|") + std::string(a);
      return Refuse("--" + std::string(OptionName(id)) + " takes " + list + ", not \"" + value + "\"");
    };
    int refused = 0;
    switch (id) {
      case kHelp: help = true; return 0;
      case kLink: options.link = value; break;
      case kRecord: options.record = value; break;
      case kLog: options.log = value; break;
      case kArrivals: options.arrivals = value; break;
      case kSent: options.sent = value; break;
      case kControl: options.control = value; break;
      case kModemDir: options.modemDir = value; break;
      case kReady: options.ready = value; break;
      case kIdentity:
        refused = choice({"KELDAR", "_EPSON", "none"});
        options.identity = value;
        break;
      case kIdentityDelay: refused = number(0, 60000, options.identityDelayMs); break;
      case kBaud: refused = number(50, 4000000, options.baud); break;
      case kOffline: options.online = false; break;
      case kPower:
        refused = choice({"on", "off"});
        options.powered = value == "on";
        break;
      case kOpenLevel:
        refused = choice({"high", "low"});
        options.openLevelHigh = value == "high";
        break;
      case kOutDir: options.outDir = value; break;
      case kJob: options.job = value; break;
      case kReplay: options.replay = value; break;
      case kFontA: options.fontA = value; break;
      case kFontB: options.fontB = value; break;
      case ':': return Refuse(std::string(argv[::optind - 1]) + " needs a value");
      default: return Refuse("unknown option " + std::string(argv[::optind - 1]));
    }
    if (refused != 0) return refused;
  }
  if (::optind < argc) return Refuse("unexpected argument " + std::string(argv[::optind]));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (const int refused = ParseOptions(argc, argv, options, help); refused != 0) return refused;
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!options.outDir.empty() && options.log.empty()) options.log = options.outDir + "/" + options.job + ".log";
  if (!options.replay.empty()) {
    std::ifstream in(options.replay, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kd-r310-sim: cannot read %s\n", options.replay.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SimulatedPrinter(options).Replay(bytes);
    return 0;
  }
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGINT, OnSignal);
  SimulatedPrinter printer(options);
  if (!printer.Start()) return 1;
  printer.Run();
  return 0;
}

// Random byte streams into the simulated printer's decoder and print engine: no crash,
// no sanitizer report, whatever arrives on the line.
#include <cstdint>
#include <cstdlib>

#include "escpos_decoder.h"
#include "font.h"
#include "renderer.h"

namespace {

struct Fonts {
  sim::Font a, b;
  Fonts() {
    if (!a.Load("/usr/share/consolefonts/Uni2-Terminus24x12.psf.gz") ||
        !b.Load("/usr/share/consolefonts/Uni2-Terminus16.psf.gz")) {
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fonts fonts;
  sim::Decoder decoder;
  sim::Renderer renderer(fonts.a, fonts.b);
  // Fed in two pieces, so that commands cut by the end of a read are exercised too.
  const std::size_t half = size / 2;
  for (const sim::Command& c : decoder.Feed(data, half)) {
    renderer.Execute(c);
    (void)sim::Describe(c);
  }
  for (const sim::Command& c : decoder.Feed(data + half, size - half)) renderer.Execute(c);
  for (const sim::Command& c : decoder.Flush()) renderer.Execute(c);
  renderer.Finish();
  renderer.TakeReceipts();
  return 0;
}

// Text through the PostScript device over a memory port: a page of 5,000
// runs in one downloaded TrueType font, as Type 42 glyphs sent on demand
// and as Type 1 charstrings. The first page of a document sends the
// glyphs; the later pages show them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/pagegenerators.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/text/textgraphic.h"
#include "testing/postscript/psfonttest.h"

namespace {

using benchpages::MemoryPort;

void BM_TextPage(benchmark::State& state) {
  const int16_t format = static_cast<int16_t>(state.range(0));  // 0 Type 42, 2 Type 1
  static const auto file = std::make_shared<const std::string>(pstest::ReadFile(fonttest::kDejaVu));
  auto device =
      std::make_unique<GPostScript>(u"bench", new GState(), new GConfiguration(), nullptr);
  uint32_t key = 570;
  device->FindAttributeGroup(246)->AddChild(new GValueAttribute(format, &key));
  MemoryPort port;
  port.Open(u"bench");
  GDocumentStart start(u"bench", u"memory", nullptr, nullptr);
  start.SetOutputChannel(&port);
  device->StartDocument(&start);
  GFontDescription d = fonttest::Description();
  d.emHeight = 50;
  d.unitsPerEm = 2048;
  auto* imp = fonttest::MakeImp(nullptr, d);
  imp->kind = 2;
  pstest::PSTestFont font(imp, file);
  // Words of the text, each a run of its own.
  const std::vector<std::string> words = {"The",    "quick", "brown", "fox",  "jumps",
                                          "over",   "the",   "lazy",  "dog,", "while",
                                          "Zephyr", "vexes", "big",   "QUIZ", "1234."};
  std::vector<std::unique_ptr<GTextStringGraphic>> runs;
  for (int i = 0; i < 5000; ++i) {
    const std::string& w = words[i % words.size()];
    std::vector<int16_t> widths(w.size(), 30);
    auto g =
        std::make_unique<GTextStringGraphic>(std::unique_ptr<GFont>(font.Copy()), 4, w.data(),
                                             widths.data(), 0, static_cast<uint16_t>(w.size()),
                                             GShortPoint{static_cast<int16_t>(100 + (i % 25) * 190),
                                                         static_cast<int16_t>(100 + (i / 25) * 32)},
                                             nullptr, nullptr);
    g->MakeOwnCopy();
    runs.push_back(std::move(g));
  }
  const uint32_t before = port.GetCount();
  for (auto _ : state) {
    GPageStart page;
    device->StartPage(&page);
    for (auto& run : runs) device->DrawTextString(run.get());
    GPageEnd end;
    device->EndPage(&end);
  }
  benchpages::Report(state, before, port);
  GDocumentEnd end;
  device->EndDocument(&end);
}

}  // namespace

BENCHMARK(BM_TextPage)->Arg(0)->Arg(2)->ArgNames({"format"})->Unit(benchmark::kMillisecond);

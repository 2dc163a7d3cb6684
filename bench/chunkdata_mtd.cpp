// The renderer's use of a material definition of 90 parameters: the load
// from memory alone, the 90 lookups by name with their typed reads plus
// every texture map alone (target: no more than the load), and the whole
// pattern with the release.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/chunkdata/CMemoryStream.h"
#include "engine/chunkdata/mtd/MTDChunks.h"
#include "engine/chunkdata/mtd/MTDFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kParams = 90;
constexpr int32_t kTexmaps = 8;

std::string NameOf(int32_t i) { return "g_MaterialParameter" + std::to_string(i); }

Bytes DefinitionImage() {
  MTD::MTDFile doc;
  doc.Create();
  doc.SetPath(KSTX::KSString("N:\\mtd\\phn_bench.mtd"));
  doc.SetParamCount(kParams);
  for (int32_t i = 0; i < kParams; ++i) {
    MTD::MTDParamAccessor param = doc.GetParam(i);
    param.SetName(KSTX::KSString(NameOf(i).c_str()));
    param.SetType(i % MTD::kParamTypeCount);
    param.SetValues({{1, 2, 3, 4}});
  }
  doc.SetTexmapCount(kTexmaps);
  for (int32_t i = 0; i < kTexmaps; ++i) {
    doc.GetTexmap(i).SetName(KSTX::KSString("g_Diffuse"));
    doc.GetTexmap(i).SetNumber1(i);
  }
  BWLibBin::CMemoryStream stream;
  stream.Create(0, 4096);
  doc.GetRoot()->Write(stream);
  return Bytes(stream.GetBlock(), stream.GetBlock() + doc.GetRoot()->GetEndOffset());
}

std::vector<KSTX::KSString> Names() {
  std::vector<KSTX::KSString> names;
  for (int32_t i = 0; i < kParams; ++i)
    names.emplace_back(NameOf(i).c_str());
  return names;
}

// Reads each parameter with the kind its type holds, as the renderer does.
int64_t ReadAll(const MTD::MTDFile& doc, const std::vector<KSTX::KSString>& names) {
  int64_t sum = 0;
  for (int32_t i = 0; i < kParams; ++i) {
    const MTD::MTDParamAccessorConst param = doc.GetParam(doc.FindParam(names[static_cast<size_t>(i)]));
    int32_t ints[4] = {};
    float floats[4] = {};
    bool bools[4] = {};
    switch (i % MTD::kParamTypeCount / 4) {
    case 0:
      param.GetBool(&bools[0], &bools[1], &bools[2], &bools[3]);
      break;
    case 1:
      param.GetInt(&ints[0], &ints[1], &ints[2], &ints[3]);
      break;
    default:
      param.GetFloat(&floats[0], &floats[1], &floats[2], &floats[3]);
      break;
    }
    sum += ints[0] + static_cast<int64_t>(floats[0]) + bools[0];
  }
  for (int32_t i = 0; i < doc.GetTexmapCount(); ++i)
    sum += doc.GetTexmap(i).GetNumber1() + doc.GetTexmap(i).GetNumber2();
  return sum;
}

void BM_MtdLoad(benchmark::State& state) {
  const Bytes image = DefinitionImage();
  for (auto _ : state) {
    MTD::MTDFile doc;
    benchmark::DoNotOptimize(doc.LoadFromMemory(image.data(), static_cast<int32_t>(image.size())));
    doc.Release();
  }
}
BENCHMARK(BM_MtdLoad);

void BM_MtdLookupsAndReads(benchmark::State& state) {
  const Bytes image = DefinitionImage();
  const auto names = Names();
  MTD::MTDFile doc;
  doc.LoadFromMemory(image.data(), static_cast<int32_t>(image.size()));
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadAll(doc, names));
}
BENCHMARK(BM_MtdLookupsAndReads);

void BM_MtdRendererPattern(benchmark::State& state) {
  const Bytes image = DefinitionImage();
  const auto names = Names();
  for (auto _ : state) {
    MTD::MTDFile doc;
    doc.LoadFromMemory(image.data(), static_cast<int32_t>(image.size()));
    benchmark::DoNotOptimize(ReadAll(doc, names));
    doc.Release();
  }
}
BENCHMARK(BM_MtdRendererPattern);

} // namespace

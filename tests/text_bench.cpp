#include <benchmark/benchmark.h>

#include <string>

#include "media/text.h"

// The frame-script interpreter reads every key value through the number rule
// on every frame.
static void BM_TextToNumber(benchmark::State& state) {
    const std::string values[] = {"12fn", "-3.25xa4", " 1 6 .5 E1c", "&H1Ffn", "0.016ya", "t"};
    for (auto _ : state)
        for (const std::string& v : values) benchmark::DoNotOptimize(text_to_number(v));
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_TextToNumber);

static void BM_SingleToText(benchmark::State& state) {
    float v = 0.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(single_to_text(v));
        v += 1.25f;
    }
}
BENCHMARK(BM_SingleToText);

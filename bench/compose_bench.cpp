// The cost of one password beside the cost of the random draws it is made of.
#include "password_composition.h"
#include "sodium_random_source.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

constexpr double longestPassword = 18;
constexpr quorvel::ClassFlags allClasses{true, true, true, true};

quorvel::SodiumRandomSource openSodium() {
    auto source = quorvel::SodiumRandomSource::open();
    if (!source) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    return *source;
}

void BM_Compose18FromAllClasses(benchmark::State& state) {
    auto random = openSodium();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvel::composePassword(allClasses, longestPassword, random));
    }
}
BENCHMARK(BM_Compose18FromAllClasses);

// The floor: the same 18 draws with nothing built from them.
void BM_Raw18Draws(benchmark::State& state) {
    auto random = openSodium();
    const auto poolSize = static_cast<std::uint32_t>(quorvel::characterPool(allClasses).size());
    for (auto _ : state) {
        for (int i = 0; i < 18; ++i) {
            benchmark::DoNotOptimize(random.uniformBelow(poolSize));
        }
    }
}
BENCHMARK(BM_Raw18Draws);

} // namespace

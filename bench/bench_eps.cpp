// WriteToFile throughput in MB of samples per second on a 4000 x 3000 24-bit
// photograph-like bitmap, and the peak memory beyond the bitmap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "eps/Eps.h"

using namespace lorvane;

namespace {

long PeakRssKiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Smooth gradients with sensor-like noise, so LZW meets strings of a few bytes.
const TBitmap& Photo()
{
    static TBitmap bmp = [] {
        TBitmap b(4000, 3000, pf24bit);
        std::mt19937 rng(1);
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* p = b.ScanLine(y);
            for (int x = 0; x < b.Width(); ++x, p += 3) {
                double v = 128 + 60 * std::sin(x / 180.0) * std::cos(y / 140.0);
                int n = static_cast<int>(rng() % 5) - 2;
                p[0] = static_cast<std::uint8_t>(std::clamp(int(v) + n, 0, 255));
                p[1] = static_cast<std::uint8_t>(std::clamp(int(v * 0.8) + 30 + n, 0, 255));
                p[2] = static_cast<std::uint8_t>(std::clamp(int(255 - v) + n, 0, 255));
            }
        }
        return b;
    }();
    return bmp;
}

void BM_WriteToFile(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const TBitmap& src = Photo();
    const long before = PeakRssKiB();
    const std::string path =
        (std::filesystem::temp_directory_path() / "lorvane-bench.eps").string();
    TBitmap bmp = src;  // WriteToFile takes the bitmap by reference
    const long withBitmap = PeakRssKiB();
    std::size_t samples = static_cast<std::size_t>(src.Width()) * static_cast<std::size_t>(src.Height()) *
                          ((mode & emColor) ? 3 : 1);
    for (auto _ : state) {
        TEpsGraphic eps(mode, trNone);
        benchmark::DoNotOptimize(eps.WriteToFile(path, bmp));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(samples) * state.iterations());
    state.counters["peak_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
    state.counters["beyond_bitmap_MiB"] = static_cast<double>(PeakRssKiB() - std::max(before, withBitmap)) / 1024.0;
    state.counters["eps_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_WriteToFile)
    ->ArgName("mode")
    ->Arg(emColor | emCompress)
    ->Arg(emCompress)
    ->Arg(emColor)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// WriteToFile throughput in MB of samples per second (wall clock) on 4000 x
// 3000 24-bit bitmaps, and the peak memory beyond the bitmaps.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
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

// Smooth gradients with noise of +-2 on every sample: the hard case for LZW,
// whose strings stay two or three bytes long.
TBitmap MakeNoisy()
{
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
}

// Fractal value noise (five octaves per channel) with faint grain: closer to
// a photograph of a natural scene.
TBitmap MakeFractal()
{
    const int W = 4000, H = 3000;
    TBitmap b(W, H, pf24bit);
    std::mt19937 rng(2);
    struct Octave {
        int cell, gw;
        float amp;
        std::vector<float> grid;
    };
    std::vector<Octave> octaves;
    float amp = 64;
    for (int cell = 512; cell >= 32; cell /= 2, amp /= 2) {
        Octave o{cell, W / cell + 2, amp, {}};
        o.grid.resize(static_cast<std::size_t>(o.gw) * (H / cell + 2) * 3);
        for (auto& g : o.grid) g = static_cast<float>(rng() % 1000) / 500.0f - 1;
        octaves.push_back(std::move(o));
    }
    for (int y = 0; y < H; ++y) {
        std::uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) {
                float v = 128;
                for (const auto& o : octaves) {
                    const int gx = x / o.cell, gy = y / o.cell;
                    const float fx = static_cast<float>(x % o.cell) / static_cast<float>(o.cell);
                    const float fy = static_cast<float>(y % o.cell) / static_cast<float>(o.cell);
                    auto at = [&](int i, int j) { return o.grid[(static_cast<std::size_t>(j) * o.gw + i) * 3 + k]; };
                    float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
                    float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
                    v += o.amp * (top * (1 - fy) + bottom * fy);
                }
                int grain = (rng() % 8 == 0) ? static_cast<int>(rng() % 3) - 1 : 0;
                p[3 * x + k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + grain, 0, 255));
            }
    }
    return b;
}

const TBitmap& Photo(int kind)
{
    static TBitmap noisy = MakeNoisy();
    static TBitmap fractal = MakeFractal();
    return kind == 0 ? noisy : fractal;
}

void BM_WriteToFile(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const TBitmap& src = Photo(static_cast<int>(state.range(1)));
    const std::string path =
        (std::filesystem::temp_directory_path() / "lorvane-bench.eps").string();
    TBitmap bmp = src;  // WriteToFile takes the bitmap by reference
    std::size_t samples = static_cast<std::size_t>(src.Width()) * static_cast<std::size_t>(src.Height()) *
                          ((mode & emColor) ? 3 : 1);
    for (auto _ : state) {
        TEpsGraphic eps(mode, trNone);
        benchmark::DoNotOptimize(eps.WriteToFile(path, bmp));
        state.PauseTiming();
        std::filesystem::remove(path);  // measure writing, not replacing
        state.ResumeTiming();
    }
    TEpsGraphic(mode, trNone).WriteToFile(path, bmp);
    state.SetBytesProcessed(static_cast<std::int64_t>(samples) * state.iterations());
    state.counters["eps_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    std::filesystem::remove(path);
}

}  // namespace

// mode: 5 colour LZW, 4 gray LZW, 1 colour, 0 gray; image: 0 noisy, 1 fractal.
BENCHMARK(BM_WriteToFile)
    ->ArgNames({"mode", "image"})
    ->ArgsProduct({{emColor | emCompress, emCompress, emColor, 0}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// With --memory: in a fresh process, the growth of the peak resident size
// over one bitmap while each mode writes once.
int MemoryReport()
{
    TBitmap bmp = MakeNoisy();
    const std::string path = (std::filesystem::temp_directory_path() / "lorvane-bench-mem.eps").string();
    const long base = PeakRssKiB();
    std::printf("bitmap: %.1f MiB; peak before writing: %.1f MiB\n", static_cast<double>(bmp.ByteSize()) / 1048576.0, static_cast<double>(base) / 1024.0);
    for (int mode : {emColor | emCompress, +emCompress, +emColor, 0}) {
        TEpsGraphic(mode, trNone).WriteToFile(path, bmp);
        std::printf("mode %d: peak beyond the bitmap so far %.1f MiB\n", mode, static_cast<double>(PeakRssKiB() - base) / 1024.0);
    }
    std::filesystem::remove(path);
    return 0;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--memory") return MemoryReport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

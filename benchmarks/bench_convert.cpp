// Camera frame to planar 4:2:0: the live view's converter against libyuv and a plain copy of the
// frame's bytes, on the same frames. Before timing, the outputs are compared once, to show which
// libyuv function makes the same bytes as ours (the one timed) and which does not.
#include "views/yuvconvert.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/version.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Frame {
    int width;
    int height;
    std::vector<quint8> rgb;
    std::vector<quint8> yuv;
};

Frame makeFrame(int width, int height)
{
    Frame f{width, height, std::vector<quint8>(size_t(width) * height * 3),
            std::vector<quint8>(size_t(yuvconvert::frameBytes(width, height)))};
    std::mt19937 rng(7);
    for (auto& b : f.rgb)
        b = quint8(rng());
    return f;
}

// Random colours in blocks of 2x2 pixels: libyuv averages each block for its chroma while ours
// takes one pixel of it, so on such a frame the two agree exactly when their formulas do.
std::vector<quint8> blockFrame(int width, int height)
{
    std::mt19937 rng(11);
    std::vector<quint8> f(size_t(width) * height * 3);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const quint8 c[3] = {quint8(rng()), quint8(rng()), quint8(rng())};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    std::memcpy(&f[(size_t(y + dy) * width + x + dx) * 3], c, 3);
        }
    return f;
}

using LibyuvFn = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// Largest difference of a plane's bytes and the share of bytes that differ at all.
struct Diff {
    int largest = 0;
    double share = 0.0;
};

struct PlaneDiff {
    Diff y, u, v;
    // Rounding of the last bit aside, the same formulas.
    bool same() const { return y.largest <= 1 && u.largest <= 1 && v.largest <= 1; }
};

Diff diffOf(const quint8* a, const quint8* b, size_t n)
{
    Diff d;
    size_t differing = 0;
    for (size_t i = 0; i < n; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, e);
        differing += e != 0;
    }
    d.share = n ? double(differing) / double(n) : 0.0;
    return d;
}

PlaneDiff compareWith(LibyuvFn fn, const std::vector<quint8>& frame, int w, int h)
{
    std::vector<quint8> ours(size_t(yuvconvert::frameBytes(w, h)));
    yuvconvert::convert(frame.data(), w, h, false, ours.data());
    std::vector<quint8> theirs(ours.size());
    const int cw = yuvconvert::chromaStride(w);
    quint8* y = theirs.data();
    quint8* u = y + yuvconvert::offsetU(w, h);
    quint8* v = y + yuvconvert::offsetV(w, h);
    // Negative height: the rows are read bottom-up, as the camera delivers them.
    fn(frame.data(), w * 3, y, w, u, cw, v, cw, w, -h);
    const size_t lumaBytes = size_t(w) * h, chromaBytes = size_t(yuvconvert::chromaBytes(w, h));
    PlaneDiff d;
    d.y = diffOf(ours.data(), y, lumaBytes);
    d.u = diffOf(ours.data() + (u - y), u, chromaBytes);
    d.v = diffOf(ours.data() + (v - y), v, chromaBytes);
    return d;
}

// Prints the comparison; false when RGB24ToI420, the function timed below, does not match.
bool checkOutputs()
{
    const int w = 1920, h = 1080;
    const std::vector<quint8> frame = blockFrame(w, h);
    const struct {
        const char* name;
        LibyuvFn fn;
    } candidates[] = {{"RGB24ToI420", libyuv::RGB24ToI420}, {"RAWToI420", libyuv::RAWToI420}};
    bool timedMatches = false;
    std::printf("Output check, %dx%d frame of 2x2 blocks, ours (%s) against libyuv %d:\n"
                "largest difference per plane (share of bytes that differ)\n",
                w, h, yuvconvert::name(yuvconvert::best()), LIBYUV_VERSION);
    for (const auto& c : candidates) {
        const PlaneDiff d = compareWith(c.fn, frame, w, h);
        std::printf("  %-12s Y %3d (%5.1f %%)  U %3d (%5.1f %%)  V %3d (%5.1f %%)  %s\n", c.name, d.y.largest,
                    100 * d.y.share, d.u.largest, 100 * d.u.share, d.v.largest, 100 * d.v.share,
                    d.same() ? "same output" : "different output");
        if (c.fn == libyuv::RGB24ToI420)
            timedMatches = d.same();
    }
    return timedMatches;
}

void setCounters(benchmark::State& state, const Frame& f)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rgb.size()));
    state.counters["pixels"] = double(f.width) * f.height;
}

void BM_ConvertFrame(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    const bool gray = state.range(2) != 0;
    for (auto _ : state) {
        yuvconvert::convert(f.rgb.data(), f.width, f.height, gray, f.yuv.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, f);
    state.SetLabel(std::string(yuvconvert::name(yuvconvert::best())) + (gray ? " grey" : " colour"));
}

void BM_ConvertFrameScalar(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        yuvconvert::convertWith(yuvconvert::Isa::Scalar, f.rgb.data(), f.width, f.height, false, f.yuv.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, f);
}

// libyuv's RGB24 is blue, green, red in memory: the camera's order, and the function whose
// output checkOutputs() finds equal to ours.
void BM_LibyuvRGB24ToI420(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    const int w = f.width, h = f.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<quint8> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
    for (auto _ : state) {
        libyuv::RGB24ToI420(f.rgb.data(), w * 3, y.data(), w, u.data(), cw, v.data(), cw, w, -h);
        benchmark::ClobberMemory();
    }
    setCounters(state, f);
}

void BM_Memcpy(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    std::vector<quint8> copy(f.rgb.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.rgb.data(), f.rgb.size());
        benchmark::ClobberMemory();
    }
    setCounters(state, f);
}

double minOf(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double maxOf(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

void withRange(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minOf)->ComputeStatistics("max", maxOf);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160});
    withRange(b);
}

void sizesGray(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "grey"});
    for (int gray : {0, 1}) {
        b->Args({1920, 1080, gray});
        b->Args({3840, 2160, gray});
    }
    withRange(b);
}

} // namespace

BENCHMARK(BM_ConvertFrame)->Apply(sizesGray);
BENCHMARK(BM_ConvertFrameScalar)->Apply(sizes);
BENCHMARK(BM_LibyuvRGB24ToI420)->Apply(sizes);
BENCHMARK(BM_Memcpy)->Apply(sizes);

int main(int argc, char** argv)
{
    if (!checkOutputs()) {
        std::fprintf(stderr, "libyuv's RGB24ToI420 no longer makes our output: the comparison would not be fair\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

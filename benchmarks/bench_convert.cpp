// Camera frame to planar 4:2:0: the live view's converter against libyuv and a plain copy of the
// frame's bytes, on the same frames. Before timing, the outputs are compared once, to show which
// libyuv function makes the same bytes as ours (the one timed) and which does not.
#include "views/yuvconvert.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/version.h>

#include <immintrin.h>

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

// The vector path timed below must make exactly the bytes of the plain C++ reference, colour and
// grey, on a random frame whose width leaves a tail for the scalar remainder.
bool checkAgainstScalar()
{
    bool same = true;
    for (const bool gray : {false, true}) {
        const int w = 1918, h = 1080;
        const Frame f = makeFrame(w, h);
        std::vector<quint8> vec(f.yuv.size()), ref(f.yuv.size());
        yuvconvert::convert(f.rgb.data(), w, h, gray, vec.data());
        yuvconvert::convertWith(yuvconvert::Isa::Scalar, f.rgb.data(), w, h, gray, ref.data());
        const bool equal = vec == ref;
        std::printf("Output check, %dx%d random frame, %s: ours (%s) %s the scalar reference\n", w, h,
                    gray ? "grey" : "colour", yuvconvert::name(yuvconvert::best()), equal ? "equals" : "DIFFERS FROM");
        same = same && equal;
    }
    return same;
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

// The floor for any converter of this layout: reads every input byte once and writes every output
// byte once, in the same order (rows bottom-up in, Y plane and alternating chroma rows out), with
// one OR per output vector as the only arithmetic. AVX2 where there is AVX2, else SSE2.
__attribute__((target("avx2"))) void floorRowAvx2(const quint8* s, int width, quint8* y, quint8* c)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * x + 32));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * x + 64));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), _mm256_or_si256(a, b));
        const __m256i e = _mm256_or_si256(b, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x / 2),
                         _mm_or_si128(_mm256_castsi256_si128(e), _mm256_extracti128_si256(e, 1)));
    }
    for (; x < width; ++x) {
        y[x] = s[3 * x] | s[3 * x + 1];
        if ((x & 1) == 0)
            c[x / 2] = s[3 * x + 2];
    }
}

void floorRowSse2(const quint8* s, int width, quint8* y, quint8* c)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        __m128i v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_or_si128(v[0], v[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x + 16), _mm_or_si128(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x / 2), _mm_or_si128(v[4], v[5]));
    }
    for (; x < width; ++x) {
        y[x] = s[3 * x] | s[3 * x + 1];
        if ((x & 1) == 0)
            c[x / 2] = s[3 * x + 2];
    }
}

bool floorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void floorConvert(const quint8* src, int width, int height, quint8* dst)
{
    static const bool avx2 = floorHasAvx2();
    const qsizetype stride = qsizetype(width) * 3;
    const int cw = yuvconvert::chromaStride(width);
    quint8* planeU = dst + yuvconvert::offsetU(width, height);
    quint8* planeV = dst + yuvconvert::offsetV(width, height);
    for (int r = 0; r < height; ++r) {
        const quint8* s = src + qsizetype(height - 1 - r) * stride;
        quint8* c = ((r & 1) ? planeU : planeV) + qsizetype(r >> 1) * cw;
        if (avx2)
            floorRowAvx2(s, width, dst + qsizetype(r) * width, c);
        else
            floorRowSse2(s, width, dst + qsizetype(r) * width, c);
    }
}

void BM_FloorReadOnceWriteOnce(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        floorConvert(f.rgb.data(), f.width, f.height, f.yuv.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, f);
    state.SetLabel(floorHasAvx2() ? "avx2" : "sse2");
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
BENCHMARK(BM_FloorReadOnceWriteOnce)->Apply(sizes);
BENCHMARK(BM_Memcpy)->Apply(sizes);

int main(int argc, char** argv)
{
    if (!checkAgainstScalar()) {
        std::fprintf(stderr, "the vector converter does not make the reference bytes\n");
        return 1;
    }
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

// Camera frame to planar 4:2:0: the live view's converter against libyuv's RGB24ToI420 and a
// plain copy of the frame's bytes, on the same frames.
#include "views/yuvconvert.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>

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

void BM_LibyuvRGB24ToI420(benchmark::State& state)
{
    Frame f = makeFrame(int(state.range(0)), int(state.range(1)));
    const int w = f.width, h = f.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<quint8> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
    for (auto _ : state) {
        // Negative height: the rows are read bottom-up, as the camera delivers them.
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

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

void sizesGray(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "grey"})->Unit(benchmark::kMicrosecond);
    for (int gray : {0, 1}) {
        b->Args({1920, 1080, gray});
        b->Args({3840, 2160, gray});
    }
}

} // namespace

BENCHMARK(BM_ConvertFrame)->Apply(sizesGray);
BENCHMARK(BM_ConvertFrameScalar)->Apply(sizes);
BENCHMARK(BM_LibyuvRGB24ToI420)->Apply(sizes);
BENCHMARK(BM_Memcpy)->Apply(sizes);

BENCHMARK_MAIN();

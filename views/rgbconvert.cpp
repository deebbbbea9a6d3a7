#include "rgbconvert.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define RGBCONVERT_X86 1
#include <immintrin.h>
#endif

namespace rgbconvert {
namespace {

using RowFn = void (*)(const quint8* s, int width, bool gray, quint32* d);

void rowScalarFrom(const quint8* s, int x, int width, bool gray, quint32* d)
{
    for (; x < width; ++x) {
        const unsigned b0 = s[3 * x], b1 = s[3 * x + 1], b2 = s[3 * x + 2];
        if (gray) {
            const unsigned g = (b0 + b1 + b2) / 3u;
            d[x] = 0xff000000u | (g << 16) | (g << 8) | g;
        } else {
            d[x] = 0xff000000u | (b2 << 16) | (b1 << 8) | b0;
        }
    }
}

void rowScalar(const quint8* s, int width, bool gray, quint32* d)
{
    rowScalarFrom(s, 0, width, gray, d);
}

#ifdef RGBCONVERT_X86

// Four packed 3-byte pixels into four 32-bit ones; the fourth byte of each is 0 (filled later).
alignas(16) const signed char kSpread[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};

// (b0 + b1 + b2) / 3 in every colour byte: the sum by two multiply-adds, the division as a
// multiply by 21846 and a shift (exact for sums up to 765).
__attribute__((target("sse4.1"))) inline __m128i gray128(__m128i px)
{
    const __m128i sum = _mm_madd_epi16(_mm_maddubs_epi16(px, _mm_set1_epi32(0x00010101)), _mm_set1_epi16(1));
    const __m128i g = _mm_srli_epi32(_mm_mullo_epi32(sum, _mm_set1_epi32(21846)), 16);
    return _mm_mullo_epi32(g, _mm_set1_epi32(0x010101));
}

__attribute__((target("sse4.1"))) void rowSse41(const quint8* s, int width, bool gray, quint32* d)
{
    const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread));
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    // Each load reads 16 bytes for 12: stop while the last one still lies within the row.
    for (; x + 6 <= width; x += 4) {
        __m128i px = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), spread);
        if (gray)
            px = gray128(px);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(px, alpha));
    }
    rowScalarFrom(s, x, width, gray, d);
}

__attribute__((target("avx2"))) inline __m256i gray256(__m256i px)
{
    const __m256i sum =
        _mm256_madd_epi16(_mm256_maddubs_epi16(px, _mm256_set1_epi32(0x00010101)), _mm256_set1_epi16(1));
    const __m256i g = _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(21846)), 16);
    return _mm256_mullo_epi32(g, _mm256_set1_epi32(0x010101));
}

__attribute__((target("avx2"))) void rowAvx2(const quint8* s, int width, bool gray, quint32* d)
{
    const __m128i spread128 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread));
    const __m256i spread = _mm256_broadcastsi128_si256(spread128);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    // Two 16-byte loads for 8 pixels; the second ends 4 bytes past them.
    for (; x + 10 <= width; x += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 12));
        __m256i px = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
        if (gray)
            px = gray256(px);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(px, alpha));
    }
    rowScalarFrom(s, x, width, gray, d);
}

// A 4 x 4 block of 32-bit pixels, rows in, columns out.
__attribute__((target("sse4.1"))) inline void transpose4(const __m128i in[4], __m128i out[4])
{
    const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]), t1 = _mm_unpackhi_epi32(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi32(in[2], in[3]), t3 = _mm_unpackhi_epi32(in[2], in[3]);
    out[0] = _mm_unpacklo_epi64(t0, t2);
    out[1] = _mm_unpackhi_epi64(t0, t2);
    out[2] = _mm_unpacklo_epi64(t1, t3);
    out[3] = _mm_unpackhi_epi64(t1, t3);
}

// Four destination rows y..y+3 of a picture turned a quarter (turn 1 or 3), columns x0 up to
// x1 in steps of 4: each 4 x 4 block is four source runs of 4 pixels, spread to 32 bits and
// transposed. Needs y + 6 <= width, so every 16-byte load stays within the frame.
alignas(16) const signed char kSpreadReversed[16] = {13, 14, 15, -1, 10, 11, 12, -1, 7, 8, 9, -1, 4, 5, 6, -1};

__attribute__((target("sse4.1"))) int quarterBlocksSse41(const quint8* src, int width, int height, bool gray,
                                                          int turn, int y, quint32* d)
{
    const int dw = height;
    const qsizetype stride = qsizetype(width) * 3;
    const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(turn == 1 ? kSpread : kSpreadReversed));
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 4 <= dw; x += 4) {
        __m128i r[4];
        for (int i = 0; i < 4; ++i) {
            // Clockwise: memory row x + i from column y. Anticlockwise: memory row
            // height - 1 - (x + i), columns width - 1 - y down to width - 4 - y, loaded from 4
            // bytes before them.
            const quint8* p = turn == 1 ? src + (x + i) * stride + 3 * y
                                        : src + (height - 1 - (x + i)) * stride + 3 * (width - 4 - y) - 4;
            r[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
            if (gray)
                r[i] = gray128(r[i]);
        }
        __m128i rows[4];
        transpose4(r, rows);
        for (int j = 0; j < 4; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + qsizetype(y + j) * dw + x), _mm_or_si128(rows[j], alpha));
    }
    return x;
}

__attribute__((target("sse4.1"))) inline __m128i spreadAt(const quint8* p, __m128i spread)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
}

// Output pixels x .. of one half-size row from memory rows a and b; returns where it stopped.
__attribute__((target("sse4.1"))) int halfRowSse41(const quint8* a, const quint8* b, int width, bool gray, quint32* d)
{
    const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread));
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    const int outWidth = width / 2;
    int x = 0;
    // Eight source pixels (24 bytes, read as two 16-byte loads) make four output pixels.
    for (; x + 4 <= outWidth && 6 * x + 28 <= 3 * width; x += 4) {
        const __m128 lo = _mm_castsi128_ps(_mm_avg_epu8(spreadAt(a + 6 * x, spread), spreadAt(b + 6 * x, spread)));
        const __m128 hi =
            _mm_castsi128_ps(_mm_avg_epu8(spreadAt(a + 6 * x + 12, spread), spreadAt(b + 6 * x + 12, spread)));
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(lo, hi, 0x88));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(lo, hi, 0xdd));
        __m128i px = _mm_avg_epu8(even, odd);
        if (gray)
            px = gray128(px);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(px, alpha));
    }
    return x;
}

// Rows of 32-bit pixels (each stride apart), four times blocks of them, written turned a quarter:
// column c of four rows becomes four pixels of one destination row, so that a destination row
// gets 4 * blocks pixels side by side (a whole cache line for four blocks). Clockwise (turn 1)
// picture row r goes to destination column outHeight - 1 - r, anticlockwise (turn 3) to column r,
// and column c to destination row c, or count - 1 - c. Rows are r0 onwards; returns the columns
// done.
__attribute__((target("sse4.1"))) int placeQuarterSse41(const quint32* rows, qsizetype stride, int count, int blocks,
                                                         int turn, int r0, int outHeight, quint32* d)
{
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        for (int k = 0; k < blocks; ++k) {
            __m128i v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (4 * k + i) * stride + c));
            __m128i cols[4];
            transpose4(v, cols);
            const int r = r0 + 4 * k;
            for (int j = 0; j < 4; ++j) {
                if (turn == 1)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + qsizetype(c + j) * outHeight + (outHeight - 4 - r)),
                                     _mm_shuffle_epi32(cols[j], 0x1b));
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + qsizetype(count - 1 - c - j) * outHeight + r),
                                     cols[j]);
            }
        }
    }
    return c;
}

__attribute__((target("sse4.1"))) int reverseRowSse41(const quint32* src, int count, quint32* dst)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + count - 4 - i)), 0x1b));
    return i;
}

__attribute__((target("sse4.1"))) int blendRowsSse41(const quint32* a, const quint32* b, int f, int count, quint32* out)
{
    const __m128i wa = _mm_set1_epi16(short(256 - f)), wb = _mm_set1_epi16(short(f));
    const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const auto mix = [&](__m128i pa, __m128i pb) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, wa), _mm_mullo_epi16(pb, wb)), half), 8);
        };
        const __m128i lo = mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    return x;
}

// Two neighbouring pixels (8 bytes) spread so that each colour byte of the left one sits beside
// the same byte of the right one in 16 bits: one multiply-add then weighs each pair.
alignas(16) const signed char kPairs[16] = {0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1};

__attribute__((target("sse4.1"))) inline __m128i samplePair(const quint32* row, int index, int weight, __m128i pairs)
{
    const __m128i px = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + index)), pairs);
    const __m128i w = _mm_set1_epi32(int((quint32(weight) << 16) | quint32(256 - weight)));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(px, w), _mm_set1_epi32(128)), 8);
}

__attribute__((target("sse4.1"))) int sampleRowSse41(const quint32* row, const int* index, const int* weight, int count,
                                                      quint32* out)
{
    const __m128i pairs = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i p0 = samplePair(row, index[i], weight[i], pairs);
        const __m128i p1 = samplePair(row, index[i + 1], weight[i + 1], pairs);
        const __m128i p2 = samplePair(row, index[i + 2], weight[i + 2], pairs);
        const __m128i p3 = samplePair(row, index[i + 3], weight[i + 3], pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_packus_epi32(p0, p1), _mm_packus_epi32(p2, p3)));
    }
    return i;
}

#endif

RowFn rowFor(yuvconvert::Isa isa)
{
    switch (isa) {
#ifdef RGBCONVERT_X86
    case yuvconvert::Isa::Avx2:
        return rowAvx2;
    case yuvconvert::Isa::Sse41:
        return rowSse41;
#endif
    default:
        return rowScalar;
    }
}

// dst[i] = src[count - 1 - i].
void reverseRow(const quint32* src, int count, quint32* dst)
{
    int i = 0;
#ifdef RGBCONVERT_X86
    if (yuvconvert::supported(yuvconvert::Isa::Sse41))
        i = reverseRowSse41(src, count, dst);
#endif
    for (; i < count; ++i)
        dst[i] = src[count - 1 - i];
}

void convertRows(RowFn row, const quint8* src, int width, int height, bool gray, quint8* dst)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const qsizetype srcStride = qsizetype(width) * 3;
    for (int r = 0; r < height; ++r) {
        // Rows arrive bottom-up: output row 0 is the last row in memory.
        row(src + qsizetype(height - 1 - r) * srcStride, width, gray,
            reinterpret_cast<quint32*>(dst) + qsizetype(r) * width);
    }
}

inline quint8 clampByte(float v)
{
    return quint8(std::min(255.0f, std::max(0.0f, v + 0.5f)));
}

} // namespace

void convert(const quint8* source, int width, int height, bool gray, quint8* destination)
{
    static const RowFn row = rowFor(yuvconvert::best());
    convertRows(row, source, width, height, gray, destination);
}

void convertWith(yuvconvert::Isa isa, const quint8* source, int width, int height, bool gray, quint8* destination)
{
    convertRows(rowFor(yuvconvert::supported(isa) ? isa : yuvconvert::Isa::Scalar), source, width, height, gray,
                destination);
}

void convertTurned(const quint8* source, int width, int height, bool gray, int turn, quint8* destination)
{
    turn &= 3;
    if (turn == 0) {
        convert(source, width, height, gray, destination);
        return;
    }
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    auto* d = reinterpret_cast<quint32*>(destination);
    const auto pixel = [gray](const quint8* p) {
        const unsigned b0 = p[0], b1 = p[1], b2 = p[2];
        if (gray) {
            const unsigned g = (b0 + b1 + b2) / 3u;
            return 0xff000000u | (g << 16) | (g << 8) | g;
        }
        return 0xff000000u | (b2 << 16) | (b1 << 8) | b0;
    };
    const qsizetype stride = qsizetype(width) * 3;
    if (turn == 2) {
        // Upside down: destination row y is memory row y read backwards.
        static const RowFn row = rowFor(yuvconvert::best());
        std::vector<quint32> upright(static_cast<size_t>(width));
        for (int y = 0; y < height; ++y) {
            row(source + y * stride, width, gray, upright.data());
            reverseRow(upright.data(), width, d + qsizetype(y) * width);
        }
        return;
    }
    // A quarter either way: the destination is height wide. Bands of 16 destination rows keep
    // the writes in 16 running lines and read each source row 48 bytes at a time.
    const int dw = height, dh = width;
    // Clockwise: destination (x, y) is memory row x, column y. Anticlockwise: memory row
    // height - 1 - x, column width - 1 - y.
    const auto at = [&](int x, int y) {
        return turn == 1 ? source + x * stride + 3 * y : source + (height - 1 - x) * stride + 3 * (width - 1 - y);
    };
    int y0 = 0;
#ifdef RGBCONVERT_X86
    if (yuvconvert::supported(yuvconvert::Isa::Sse41)) {
        for (; y0 + 6 <= dh; y0 += 4) {
            for (int x = quarterBlocksSse41(source, width, height, gray, turn, y0, d); x < dw; ++x)
                for (int y = y0; y < y0 + 4; ++y)
                    d[qsizetype(y) * dw + x] = pixel(at(x, y));
        }
    }
#endif
    constexpr int kBand = 16;
    for (; y0 < dh; y0 += kBand) {
        const int y1 = qMin(dh, y0 + kBand);
        for (int x = 0; x < dw; ++x) {
            // Clockwise: destination (x, y) is memory row x, column y. Anticlockwise: memory row
            // height - 1 - x, column width - 1 - y.
            if (turn == 1) {
                const quint8* row = source + x * stride;
                for (int y = y0; y < y1; ++y)
                    d[qsizetype(y) * dw + x] = pixel(row + 3 * y);
            } else {
                const quint8* row = source + (height - 1 - x) * stride;
                for (int y = y0; y < y1; ++y)
                    d[qsizetype(y) * dw + x] = pixel(row + 3 * (width - 1 - y));
            }
        }
    }
}

namespace {

// Writes a picture of outWidth x outHeight, made a row at a time by makeRow(r, out), into d turned
// by turn quarters as convertTurned turns (clockwise, picture (c, r) goes to (outHeight - 1 - r, c)).
// Turned, four rows at a time go into a strip that stays in the cache and are then placed.
template <typename MakeRow>
void writeTurned(int outWidth, int outHeight, int turn, quint32* d, MakeRow makeRow)
{
    if (turn == 0) {
        for (int r = 0; r < outHeight; ++r)
            makeRow(r, d + qsizetype(r) * outWidth);
        return;
    }
    if (turn == 2) {
        // Upside down: row r read backwards is destination row outHeight - 1 - r.
        std::vector<quint32> row(static_cast<size_t>(outWidth));
        for (int r = 0; r < outHeight; ++r) {
            makeRow(r, row.data());
            reverseRow(row.data(), outWidth, d + qsizetype(outHeight - 1 - r) * outWidth);
        }
        return;
    }
    constexpr int kStrip = 16;
    std::vector<quint32> strip(size_t(outWidth) * kStrip);
    for (int r0 = 0; r0 < outHeight; r0 += kStrip) {
        const int rows = qMin(kStrip, outHeight - r0);
        for (int i = 0; i < rows; ++i)
            makeRow(r0 + i, strip.data() + qsizetype(i) * outWidth);
        int whole = 0, done = 0;
#ifdef RGBCONVERT_X86
        if (turn != 2 && yuvconvert::supported(yuvconvert::Isa::Sse41)) {
            whole = rows - rows % 4;
            if (whole > 0)
                done = placeQuarterSse41(strip.data(), outWidth, outWidth, whole / 4, turn, r0, outHeight, d);
        }
#endif
        for (int i = 0; i < rows; ++i) {
            const quint32* row = strip.data() + qsizetype(i) * outWidth;
            const int r = r0 + i;
            for (int c = i < whole ? done : 0; c < outWidth; ++c) {
                if (turn == 1)
                    d[qsizetype(c) * outHeight + (outHeight - 1 - r)] = row[c];
                else if (turn == 3)
                    d[qsizetype(outWidth - 1 - c) * outHeight + r] = row[c];
                else
                    d[qsizetype(outHeight - 1 - r) * outWidth + (outWidth - 1 - c)] = row[c];
            }
        }
    }
}

// Row r (top-down) of the half-size picture: the means of the 2 x 2 blocks of picture rows 2r
// and 2r + 1, stored bottom-up.
void halfRow(const quint8* source, int width, int height, bool gray, int r, quint32* out)
{
    const qsizetype stride = qsizetype(width) * 3;
    const quint8* a = source + (height - 1 - 2 * r) * stride;
    const quint8* b = source + (height - 2 - 2 * r) * stride;
    const int outWidth = width / 2;
    int x = 0;
#ifdef RGBCONVERT_X86
    if (yuvconvert::supported(yuvconvert::Isa::Sse41))
        x = halfRowSse41(a, b, width, gray, out);
#endif
    for (; x < outWidth; ++x) {
        unsigned c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = (unsigned(a[6 * x + k]) + a[6 * x + 3 + k] + b[6 * x + k] + b[6 * x + 3 + k] + 2u) / 4u;
        if (gray)
            c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3u;
        out[x] = 0xff000000u | (c[2] << 16) | (c[1] << 8) | c[0];
    }
}

// out = a + (b - a) * f / 256, per byte, for count 32-bit pixels.
void blendRows(const quint32* a, const quint32* b, int f, int count, quint32* out)
{
    int x = 0;
#ifdef RGBCONVERT_X86
    if (yuvconvert::supported(yuvconvert::Isa::Sse41))
        x = blendRowsSse41(a, b, f, count, out);
#endif
    for (; x < count; ++x) {
        quint32 v = 0;
        for (int k = 0; k < 32; k += 8) {
            const unsigned ca = (a[x] >> k) & 0xff, cb = (b[x] >> k) & 0xff;
            v |= ((ca * unsigned(256 - f) + cb * unsigned(f) + 128u) >> 8) << k;
        }
        out[x] = v;
    }
}

// Output pixel i is row[index[i]] + (row[index[i] + 1] - row[index[i]]) * weight[i] / 256.
void sampleRow(const quint32* row, const int* index, const int* weight, int count, quint32* out)
{
    int i = 0;
#ifdef RGBCONVERT_X86
    if (yuvconvert::supported(yuvconvert::Isa::Sse41))
        i = sampleRowSse41(row, index, weight, count, out);
#endif
    for (; i < count; ++i)
        blendRows(row + index[i], row + index[i] + 1, weight[i], 1, out + i);
}

// Where n samples starting at first, step apart, fall between the pixels of a row of size
// pixels (centres at whole numbers, clamped at the ends as a texture clamps to its edge):
// the left pixel and the weight of the right one in 256ths.
void samplePlaces(double first, double step, int n, int size, std::vector<int>& index, std::vector<int>& weight)
{
    index.resize(size_t(n));
    weight.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double at = qBound(0.0, first + i * step, double(size - 1));
        int left = qMin(int(at), qMax(size - 2, 0));
        int w = int(std::lround((at - left) * 256.0));
        if (w >= 256 && left + 1 < size - 1) {
            ++left;
            w -= 256;
        }
        index[size_t(i)] = left;
        weight[size_t(i)] = size < 2 ? 0 : qMin(w, 256);
    }
}

} // namespace

void convertHalf(const quint8* source, int width, int height, bool gray, int turn, quint8* destination)
{
    if (!source || !destination || width < 2 || height < 2)
        return;
    writeTurned(width / 2, height / 2, turn & 3, reinterpret_cast<quint32*>(destination),
                [&](int r, quint32* out) { halfRow(source, width, height, gray, r, out); });
}

void convertScaled(const quint8* source, int width, int height, bool gray, bool half, const Sampling& sampling,
                   int turn, quint8* destination)
{
    if (!source || !destination || width <= 0 || height <= 0 || sampling.width <= 0 || sampling.height <= 0)
        return;
    half = half && width >= 2 && height >= 2;
    // The rows sampled: the picture's, or its half-size means (pixel j of which is centred on
    // picture coordinate 2j + 0.5).
    const int rowWidth = half ? width / 2 : width, rows = half ? height / 2 : height;
    const auto place = [half](double v) { return half ? (v - 0.5) / 2.0 : v; };
    const double stepFactor = half ? 0.5 : 1.0;
    std::vector<int> index, weight;
    samplePlaces(place(sampling.x0), sampling.stepX * stepFactor, sampling.width, rowWidth, index, weight);
    std::vector<int> rowIndex, rowWeight;
    samplePlaces(place(sampling.y0), sampling.stepY * stepFactor, sampling.height, rows, rowIndex, rowWeight);

    static const RowFn convertRow = rowFor(yuvconvert::best());
    // The two picture rows last made, and which rows they are; then the blended row. One pixel
    // more: a sample reads its pixel's right neighbour even at weight 0 (a row one pixel wide).
    std::vector<quint32> made(size_t(rowWidth) * 3 + 1);
    int madeRow[2] = {-1, -1};
    const auto rowAt = [&](int y) -> const quint32* {
        for (int k = 0; k < 2; ++k)
            if (madeRow[k] == y)
                return made.data() + qsizetype(k) * rowWidth;
        // Replace the slot not holding y - 1 (the rows are asked for in rising order).
        const int k = madeRow[0] == y - 1 ? 1 : 0;
        quint32* out = made.data() + qsizetype(k) * rowWidth;
        if (half)
            halfRow(source, width, height, gray, y, out);
        else
            convertRow(source + qsizetype(height - 1 - y) * width * 3, width, gray, out);
        madeRow[k] = y;
        return out;
    };
    quint32* blended = made.data() + qsizetype(2) * rowWidth;
    writeTurned(sampling.width, sampling.height, turn & 3, reinterpret_cast<quint32*>(destination),
                [&](int r, quint32* out) {
                    const int y = rowIndex[size_t(r)], f = rowWeight[size_t(r)];
                    const quint32* top = rowAt(y);
                    const quint32* row = top;
                    if (f > 0) {
                        blendRows(top, rowAt(y + 1), f, rowWidth, blended);
                        row = blended;
                    }
                    sampleRow(row, index.data(), weight.data(), sampling.width, out);
                });
}

void fromPlanes(const quint8* y, const quint8* u, const quint8* v, int width, int height, int lineY, int lineU,
                int lineV, bool fullChromaRows, quint8* destination)
{
    auto* d = reinterpret_cast<quint32*>(destination);
    for (int r = 0; r < height; ++r) {
        const int cr = fullChromaRows ? r : r / 2;
        for (int c = 0; c < width; ++c) {
            // The GL view's shader: limited range widened to full, BT.601.
            const float Y = (y[qsizetype(r) * lineY + c] - 16.0f) * (255.0f / 219.0f);
            const float U = (u[qsizetype(cr) * lineU + c / 2] - 128.0f) * (255.0f / 224.0f);
            const float V = (v[qsizetype(cr) * lineV + c / 2] - 128.0f) * (255.0f / 224.0f);
            const quint32 R = clampByte(Y + 1.402f * V);
            const quint32 G = clampByte(Y - 0.344136f * U - 0.714136f * V);
            const quint32 B = clampByte(Y + 1.772f * U);
            d[qsizetype(r) * width + c] = 0xff000000u | (R << 16) | (G << 8) | B;
        }
    }
}

} // namespace rgbconvert

#include "rgbconvert.h"

#include <algorithm>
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
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
        const __m128i rows[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2), _mm_unpacklo_epi64(t1, t3),
                                 _mm_unpackhi_epi64(t1, t3)};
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

// Four rows of 32-bit pixels (each stride apart) written turned a quarter: column c of the
// four rows becomes four pixels of one destination row. Clockwise (turn 1) the last row comes
// first, at destination (x0, c); anticlockwise (turn 3) the first, at (x0, count - 1 - c).
__attribute__((target("sse4.1"))) int placeQuarterSse41(const quint32* rows, qsizetype stride, int count, int turn,
                                                         quint32* d, qsizetype dstride, int x0)
{
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        __m128i r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i * stride + c));
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
        const __m128i cols[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2), _mm_unpacklo_epi64(t1, t3),
                                 _mm_unpackhi_epi64(t1, t3)};
        for (int j = 0; j < 4; ++j) {
            if (turn == 1)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + (c + j) * dstride + x0),
                                 _mm_shuffle_epi32(cols[j], 0x1b));
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + (count - 1 - c - j) * dstride + x0), cols[j]);
        }
    }
    return c;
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
        for (int y = 0; y < height; ++y) {
            const quint8* row = source + y * stride;
            quint32* out = d + qsizetype(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = pixel(row + 3 * (width - 1 - x));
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

void convertHalf(const quint8* source, int width, int height, bool gray, int turn, quint8* destination)
{
    if (!source || !destination || width < 2 || height < 2)
        return;
    turn &= 3;
    const int outWidth = width / 2, outHeight = height / 2;
    const qsizetype stride = qsizetype(width) * 3;
    auto* d = reinterpret_cast<quint32*>(destination);
    const auto halfRow = [&](int r, quint32* out) {
        // Output row r is picture rows 2r and 2r + 1, stored bottom-up.
        const quint8* a = source + (height - 1 - 2 * r) * stride;
        const quint8* b = source + (height - 2 - 2 * r) * stride;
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
    };
    if (turn == 0) {
        for (int r = 0; r < outHeight; ++r)
            halfRow(r, d + qsizetype(r) * outWidth);
        return;
    }
    // Turned: four half rows at a time into a strip that stays in the cache, then placed turned
    // (as convertTurned turns: clockwise, picture (c, r) goes to (outHeight - 1 - r, c)).
    std::vector<quint32> strip(size_t(outWidth) * 4);
    for (int r0 = 0; r0 < outHeight; r0 += 4) {
        const int rows = qMin(4, outHeight - r0);
        for (int i = 0; i < rows; ++i)
            halfRow(r0 + i, strip.data() + qsizetype(i) * outWidth);
        for (int i = 0; i < rows; ++i) {
            const quint32* row = strip.data() + qsizetype(i) * outWidth;
            const int r = r0 + i;
            int c = 0;
#ifdef RGBCONVERT_X86
            if (rows == 4 && turn != 2 && yuvconvert::supported(yuvconvert::Isa::Sse41)) {
                if (i == 0)
                    c = placeQuarterSse41(row, outWidth, outWidth, turn, d, outHeight,
                                          turn == 1 ? outHeight - 4 - r0 : r0);
                else
                    c = outWidth - outWidth % 4;
            }
#endif
            for (; c < outWidth; ++c) {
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

#include "yuvconvert.h"

#if defined(__x86_64__) || defined(__i386__)
#define YUVCONVERT_X86 1
#include <immintrin.h>
#endif

namespace yuvconvert {
namespace {

// One output row: Y for every pixel and the first (kind 1) or second (kind 2) chroma value of
// every even column.
using RowFn = void (*)(const quint8* src, int width, bool gray, quint8* y, quint8* c, int kind);

void rowScalarFrom(const quint8* s, int x, int width, bool gray, quint8* y, quint8* c, int kind)
{
    for (; x < width; ++x) {
        int b0 = s[3 * x], b1 = s[3 * x + 1], b2 = s[3 * x + 2];
        if (gray)
            b0 = b1 = b2 = int((unsigned(b0) + unsigned(b1) + unsigned(b2)) / 3u);
        y[x] = lumaOf(b0, b1, b2);
        if ((x & 1) == 0)
            c[x >> 1] = kind == 1 ? firstChromaOf(b0, b1, b2) : secondChromaOf(b0, b1, b2);
    }
}

void rowScalar(const quint8* s, int width, bool gray, quint8* y, quint8* c, int kind)
{
    rowScalarFrom(s, 0, width, gray, y, c, kind);
}

void convertRows(RowFn row, const quint8* src, int width, int height, bool gray, quint8* dst)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const qsizetype srcStride = qsizetype(width) * 3;
    quint8* planeU = dst + offsetU(width, height);
    quint8* planeV = dst + offsetV(width, height);
    const int cw = chromaStride(width);
    for (int r = 0; r < height; ++r) {
        // Rows arrive bottom-up: output row 0 is the last row in memory.
        const quint8* s = src + qsizetype(height - 1 - r) * srcStride;
        quint8* y = dst + qsizetype(r) * width;
        const bool odd = r & 1;
        row(s, width, gray, y, (odd ? planeU : planeV) + qsizetype(r >> 1) * cw, odd ? 1 : 2);
    }
    if (height & 1) {
        // The last first-plane row has no odd row to come from: the last row (memory row 0)
        // gives it too. Its Y is written again with the same values; one row in a frame.
        row(src, width, gray, dst + qsizetype(height - 1) * width, planeU + qsizetype(height >> 1) * cw, 1);
    }
}

#ifdef YUVCONVERT_X86

// pshufb masks that gather byte k of 16 consecutive pixels (48 bytes in three registers) into
// one register: masks[k][s] picks the bytes that lie in source register s.
struct ShuffleMasks {
    alignas(16) signed char m[3][3][16];
};

constexpr ShuffleMasks makeMasks()
{
    ShuffleMasks t{};
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 3; ++s)
            for (int j = 0; j < 16; ++j) {
                const int idx = 3 * j + k - 16 * s;
                t.m[k][s][j] = (idx >= 0 && idx < 16) ? static_cast<signed char>(idx) : static_cast<signed char>(-128);
            }
    return t;
}

constexpr ShuffleMasks kMasks = makeMasks();

__attribute__((target("sse4.1"))) inline __m128i mask128(int k, int s)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m[k][s]));
}

// Y in 16-bit lanes: the weighted sum is below 65536, so wrapping unsigned arithmetic is exact.
__attribute__((target("sse4.1"))) inline __m128i luma128(__m128i b0, __m128i b1, __m128i b2)
{
    __m128i s = _mm_add_epi16(_mm_mullo_epi16(b0, _mm_set1_epi16(25)), _mm_mullo_epi16(b1, _mm_set1_epi16(129)));
    s = _mm_add_epi16(s, _mm_add_epi16(_mm_mullo_epi16(b2, _mm_set1_epi16(66)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srli_epi16(s, 8), _mm_set1_epi16(16));
}

__attribute__((target("sse4.1"))) inline __m128i grayLuma128(__m128i b0, __m128i b1, __m128i b2)
{
    // (b0 + b1 + b2) / 3 as (sum * 0xAAAB) >> 17, exact for any 16-bit sum.
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(b0, b1), b2);
    const __m128i g = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(short(0xAAAB))), 1);
    const __m128i s = _mm_add_epi16(_mm_mullo_epi16(g, _mm_set1_epi16(66 + 129 + 25)), _mm_set1_epi16(128));
    return _mm_add_epi16(_mm_srli_epi16(s, 8), _mm_set1_epi16(16));
}

// Chroma in signed 16-bit lanes: the sum lies within -28432..28688, so wrapping is exact, and
// the arithmetic shift plus 128 gives the low byte of (sum >> 8) - 128.
__attribute__((target("sse4.1"))) inline __m128i chroma128(__m128i b0, __m128i b1, __m128i b2, int kind)
{
    const short k0 = kind == 1 ? 112 : -18, k1 = kind == 1 ? -74 : -94, k2 = kind == 1 ? -38 : 112;
    __m128i s = _mm_add_epi16(_mm_mullo_epi16(b0, _mm_set1_epi16(k0)), _mm_mullo_epi16(b1, _mm_set1_epi16(k1)));
    s = _mm_add_epi16(s, _mm_add_epi16(_mm_mullo_epi16(b2, _mm_set1_epi16(k2)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srai_epi16(s, 8), _mm_set1_epi16(128));
}

__attribute__((target("sse4.1"))) void rowSse41(const quint8* s, int width, bool gray, quint8* y, quint8* c, int kind)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i evenMask = _mm_set1_epi32(0xFFFF);
    const __m128i m00 = mask128(0, 0), m01 = mask128(0, 1), m02 = mask128(0, 2);
    const __m128i m10 = mask128(1, 0), m11 = mask128(1, 1), m12 = mask128(1, 2);
    const __m128i m20 = mask128(2, 0), m21 = mask128(2, 1), m22 = mask128(2, 2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const quint8* p = s + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i c0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)), _mm_shuffle_epi8(d, m02));
        const __m128i c1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)), _mm_shuffle_epi8(d, m12));
        const __m128i c2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m20), _mm_shuffle_epi8(b, m21)), _mm_shuffle_epi8(d, m22));
        const __m128i b0l = _mm_unpacklo_epi8(c0, zero), b0h = _mm_unpackhi_epi8(c0, zero);
        const __m128i b1l = _mm_unpacklo_epi8(c1, zero), b1h = _mm_unpackhi_epi8(c1, zero);
        const __m128i b2l = _mm_unpacklo_epi8(c2, zero), b2h = _mm_unpackhi_epi8(c2, zero);
        __m128i yl, yh;
        if (gray) {
            yl = grayLuma128(b0l, b1l, b2l);
            yh = grayLuma128(b0h, b1h, b2h);
        } else {
            yl = luma128(b0l, b1l, b2l);
            yh = luma128(b0h, b1h, b2h);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_packus_epi16(yl, yh));
        __m128i cv;
        if (gray) {
            // The chroma weights sum to zero, so a grey pixel always gives 128.
            cv = _mm_set1_epi8(char(128));
        } else {
            // Keep the even pixels: the low word of each 32-bit pair.
            const __m128i e0 = _mm_packus_epi32(_mm_and_si128(b0l, evenMask), _mm_and_si128(b0h, evenMask));
            const __m128i e1 = _mm_packus_epi32(_mm_and_si128(b1l, evenMask), _mm_and_si128(b1h, evenMask));
            const __m128i e2 = _mm_packus_epi32(_mm_and_si128(b2l, evenMask), _mm_and_si128(b2h, evenMask));
            const __m128i ch = chroma128(e0, e1, e2, kind);
            cv = _mm_packus_epi16(ch, ch);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(c + (x >> 1)), cv);
    }
    rowScalarFrom(s, x, width, gray, y, c, kind);
}

// Per pixel of a 4-pixel group (12 bytes of a 16-byte lane) the bytes b0, b1, b1, b2: pmaddubsw
// then makes two partial sums a pixel and pmaddwd adds them. Y splits 129 as 67 + 62 so that no
// pair exceeds 128 * 255 (25 + 67, 62 + 66) and nothing saturates; the chroma pairs stay within
// 16 bits as well.
__attribute__((target("avx2"))) inline __m256i pairShuffle256()
{
    return _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11,
                            0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
}

__attribute__((target("avx2"))) inline __m256i weights256(int b0, int b1a, int b1b, int b2)
{
    return _mm256_set1_epi32(int((quint32(quint8(b0))) | (quint32(quint8(b1a)) << 8) | (quint32(quint8(b1b)) << 16)
                                 | (quint32(quint8(b2)) << 24)));
}

__attribute__((target("avx2"))) inline __m256i load2x128(const quint8* lo, const quint8* hi)
{
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Weighted sum of each pixel's bytes as one 32-bit lane.
__attribute__((target("avx2"))) inline __m256i dot256(__m256i pairs, __m256i weights)
{
    return _mm256_madd_epi16(_mm256_maddubs_epi16(pairs, weights), _mm256_set1_epi16(1));
}

// 32 pixels from x (even); reads 3 * 32 + 4 bytes from s + 3 * x. Register j holds pixels
// 4j..4j+3 in its low lane and 16+4j..16+4j+3 in its high lane, so in-lane packs restore the order.
__attribute__((target("avx2"))) inline void blockAvx2(const quint8* s, int x, bool gray, quint8* y, quint8* c, int kind)
{
    const quint8* p = s + 3 * x;
    const __m256i shuffle = pairShuffle256();
    __m256i px[4];
    for (int j = 0; j < 4; ++j)
        px[j] = _mm256_shuffle_epi8(load2x128(p + 12 * j, p + 48 + 12 * j), shuffle);

    __m256i lo, hi;
    if (gray) {
        const __m256i ones = weights256(1, 1, 0, 1);
        lo = _mm256_packus_epi32(dot256(px[0], ones), dot256(px[1], ones));
        hi = _mm256_packus_epi32(dot256(px[2], ones), dot256(px[3], ones));
        // (b0 + b1 + b2) / 3 as (sum * 0xAAAB) >> 17, exact for any 16-bit sum.
        const __m256i third = _mm256_set1_epi16(short(0xAAAB));
        lo = _mm256_mullo_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(lo, third), 1), _mm256_set1_epi16(66 + 129 + 25));
        hi = _mm256_mullo_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(hi, third), 1), _mm256_set1_epi16(66 + 129 + 25));
    } else {
        const __m256i wy = weights256(25, 67, 62, 66);
        lo = _mm256_packus_epi32(dot256(px[0], wy), dot256(px[1], wy));
        hi = _mm256_packus_epi32(dot256(px[2], wy), dot256(px[3], wy));
    }
    // The sum plus 128 stays below 65536: unsigned 16-bit lanes are exact.
    const __m256i k128 = _mm256_set1_epi16(128), k16 = _mm256_set1_epi16(16);
    lo = _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(lo, k128), 8), k16);
    hi = _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(hi, k128), 8), k16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), _mm256_packus_epi16(lo, hi));

    if (gray) {
        // The chroma weights sum to zero, so a grey pixel always gives 128.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + (x >> 1)), _mm_set1_epi8(char(128)));
        return;
    }
    const __m256i wc = kind == 1 ? weights256(112, -74, 0, -38) : weights256(-18, -94, 0, 112);
    const __m256i k128d = _mm256_set1_epi32(128);
    __m256i cv[4];
    for (int j = 0; j < 4; ++j) {
        // Arithmetic shift of the exact 32-bit sum; plus 128 is the low byte of minus 128.
        cv[j] = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(dot256(px[j], wc), k128d), 8), k128d);
    }
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(cv[0], cv[1]), _mm256_packus_epi32(cv[2], cv[3]));
    const __m256i evens = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                      0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + (x >> 1)), _mm256_castsi256_si128(_mm256_permute4x64_epi64(evens, 0x08)));
}

__attribute__((target("avx2"))) void rowAvx2(const quint8* s, int width, bool gray, quint8* y, quint8* c, int kind)
{
    // A block reads 4 bytes beyond its 32 pixels, so it needs 34 pixels of row.
    int x = 0;
    for (; x + 34 <= width; x += 32)
        blockAvx2(s, x, gray, y, c, kind);
    if (x < width && width >= 34) {
        // One more block, ending 2 to 3 pixels short of the row's end, overlapping the last one
        // (same values written again); it must start on an even column for the chroma.
        const int last = (width - 34) & ~1;
        blockAvx2(s, last, gray, y, c, kind);
        x = last + 32;
    }
    rowScalarFrom(s, x, width, gray, y, c, kind);
}

#endif // YUVCONVERT_X86

RowFn rowFor(Isa isa)
{
    switch (isa) {
#ifdef YUVCONVERT_X86
    case Isa::Avx2:
        return rowAvx2;
    case Isa::Sse41:
        return rowSse41;
#endif
    default:
        return rowScalar;
    }
}

} // namespace

bool supported(Isa isa)
{
    switch (isa) {
    case Isa::Scalar:
        return true;
#ifdef YUVCONVERT_X86
    case Isa::Sse41:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1");
    case Isa::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

Isa best()
{
    static const Isa isa = supported(Isa::Avx2) ? Isa::Avx2 : supported(Isa::Sse41) ? Isa::Sse41 : Isa::Scalar;
    return isa;
}

const char* name(Isa isa)
{
    switch (isa) {
    case Isa::Avx2:
        return "avx2";
    case Isa::Sse41:
        return "sse4.1";
    default:
        return "scalar";
    }
}

void convert(const quint8* source, int width, int height, bool gray, quint8* destination)
{
    convertRows(rowFor(best()), source, width, height, gray, destination);
}

void convertWith(Isa isa, const quint8* source, int width, int height, bool gray, quint8* destination)
{
    convertRows(rowFor(supported(isa) ? isa : Isa::Scalar), source, width, height, gray, destination);
}

} // namespace yuvconvert

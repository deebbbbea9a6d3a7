/*
 * Converts a packed, bottom-up BGR camera buffer into an owned, top-down 8-bit gray buffer, with
 * one grayOf call per pixel. A process-wide atomic counts the GrayFrame objects that are alive.
 */
#include "grayframe.h"

#include <QDebug>
#include <QElapsedTimer>

#include <atomic>
#include <cstddef>

namespace {
std::atomic<int> g_alive{0};
}

GrayFrame::GrayFrame()
{
    g_alive.fetch_add(1, std::memory_order_relaxed);
}

GrayFrame::~GrayFrame()
{
    g_alive.fetch_sub(1, std::memory_order_relaxed);
}

int GrayFrame::alive()
{
    return g_alive.load(std::memory_order_relaxed);
}

void GrayFrame::fromBgr(const unsigned char* bgr, int width, int height)
{
    // A frame is filled once; later calls, null input and non-positive sizes leave it unchanged.
    if (m_data || !bgr || width <= 0 || height <= 0)
        return;
    QElapsedTimer timer;
    timer.start();

    const std::size_t w = std::size_t(width);
    const std::size_t h = std::size_t(height);
    m_data.reset(new unsigned char[w * h]);
    m_width = width;
    m_height = height;

    // Camera rows are packed (width x 3 bytes, no padding) and lie bottom-up.
    const std::size_t stride = w * 3;
    for (std::size_t r = 0; r < h; ++r) {
        // Output row r reads input row h - 1 - r: with h = 480, row 0 comes from row 479.
        const unsigned char* src = bgr + (h - 1 - r) * stride;
        unsigned char* dst = m_data.get() + r * w;
        for (std::size_t x = 0; x < w; ++x, src += 3)
            dst[x] = grayOf(src[0], src[1], src[2]);
    }
    qDebug() << "转换耗时: " << timer.elapsed();
}

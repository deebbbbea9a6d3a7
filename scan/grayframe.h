#pragma once

#include <memory>

// An 8-bit grey copy of a camera frame for the barcode reader: width x height bytes, rows top
// to bottom without padding. Filled once; never copied.
class GrayFrame {
public:
    GrayFrame();
    ~GrayFrame();
    GrayFrame(const GrayFrame&) = delete;
    GrayFrame& operator=(const GrayFrame&) = delete;

    // Fills the frame from a camera frame: width x height pixels of three bytes (blue, green,
    // red), rows packed at width x 3 bytes and bottom-up. Reads exactly width x height x 3 bytes.
    // Does nothing when the frame is filled already or the frame is empty.
    void fromBgr(const unsigned char* bgr, int width, int height);

    unsigned char* data() const { return m_data.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Frames alive in the process: a queue that frees its frames brings this back.
    static int alive();

private:
    std::unique_ptr<unsigned char[]> m_data;
    int m_width = 0;
    int m_height = 0;
};

// The grey value of one pixel: 0.299 red + 0.587 green + 0.114 blue, truncated.
inline unsigned char grayOf(unsigned char blue, unsigned char green, unsigned char red)
{
    return static_cast<unsigned char>(0.299 * red + 0.587 * green + 0.114 * blue);
}

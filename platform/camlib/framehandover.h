#pragma once

// Hands frames that arrive on any thread to the program's frame callback on one thread of the
// library, one at a time, packed blue-green-red with the rows bottom-up as the program expects.

#include "camera/rezerududapi.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rezerudud {

enum class PixelFormat { BGR, YUY2, I420, NV12 };
// How the luma and chroma of a YUV picture become red, green and blue: the weights of red and
// blue in the luma (BT.601's by default), and whether the values take the full 0-255 range
// rather than 16-235 (luma) and 16-240 (chroma).
struct YuvMatrix {
    double kr = 0.299;
    double kb = 0.114;
    bool fullRange = false;
};

// A top-down picture as the source gives it: planes[0] is the packed picture or the luma,
// planes[1] and [2] the chroma (NV12: [1] holds both), each row stride bytes from the next;
// owner keeps the pixels alive until the frame has been packed.
struct SourceFrame {
    PixelFormat format = PixelFormat::BGR;
    YuvMatrix matrix;
    const uint8_t* planes[3] = {};
    int strides[3] = {};
    int width = 0;
    int height = 0;
    std::shared_ptr<void> owner;
    // Set instead of the planes by a source that draws its frames itself (the simulated camera):
    // writes the picture packed, bottom row first, into the hand-over's buffer, on its thread
    // just before the frame callback.
    std::function<void(uint8_t* packed)> write;
};

// Converts the picture into dst in one pass: blue-green-red, width*3 bytes a row, the bottom row
// first.
void packBottomUp(const SourceFrame& frame, std::vector<uint8_t>& dst);

class FrameHandOver {
public:
    FrameHandOver() = default;
    ~FrameHandOver();
    FrameHandOver(const FrameHandOver&) = delete;
    FrameHandOver& operator=(const FrameHandOver&) = delete;

    void setFrameCallback(VideoFrameCallback cb);
    void setArrivalCallback(VideoArrivalCallback cb);

    // Starts the delivering thread; the arrival callback comes before the first frame.
    void start();
    // Returns once no callback runs or will run; from inside a callback it only stops, and the
    // callback in progress is the last one.
    void stop();
    // After a change of size: drops the waiting frame and calls the arrival callback again.
    void expectArrival();
    // Any thread. Replaces a frame still waiting, so a slow receiver gets the newest one; frames
    // posted while stopped are dropped.
    void post(SourceFrame frame);
    // True on the delivering thread, inside a callback.
    bool onOwnThread() const;

private:
    void run(unsigned runId);

    // Serialises start and stop, which may wait for the thread; callbacks never take it.
    std::mutex m_controlMutex;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    // A new value tells a running thread to stop; each start gets its own.
    unsigned m_runId = 0;
    bool m_arrivalPending = false;
    bool m_haveFrame = false;
    SourceFrame m_waiting;
    VideoFrameCallback m_frameCb = nullptr;
    VideoArrivalCallback m_arrivalCb = nullptr;
};

} // namespace rezerudud

// The camera library's frame hand-over on its own: which of the frames posted while the receiver
// is busy reaches it, and what becomes of the others.

#include "platform/camlib/framehandover.h"

#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using rezerudud::FrameHandOver;
using rezerudud::SourceFrame;

namespace {

// What the frame callback saw; it runs on the hand-over's thread. The callback can be held at
// its next frame, so that frames pile up behind it.
struct Receiver {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> seen;
    int arrivals = 0;
    bool hold = false;
    bool holding = false;

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
        arrivals = 0;
        hold = holding = false;
    }
    // Waits until the callback has seen count frames; false after 30 s.
    bool waitForFrames(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return seen.size() >= count; });
    }
    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }
    std::vector<int> frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};
Receiver g_receiver;

void onFrame(unsigned char* data, int width, int height, int size)
{
    std::unique_lock<std::mutex> lock(g_receiver.mutex);
    g_receiver.seen.push_back(width == 1 && height == 1 && size == 3 ? data[0] : -1);
    g_receiver.holding = g_receiver.hold;
    g_receiver.changed.notify_all();
    g_receiver.changed.wait(lock, [] { return !g_receiver.hold; });
    g_receiver.holding = false;
}

void onArrival()
{
    std::lock_guard<std::mutex> lock(g_receiver.mutex);
    ++g_receiver.arrivals;
}

// A one-pixel frame whose pixel is number, owned by owner until the hand-over lets it go.
SourceFrame numbered(int number, std::weak_ptr<void>* owner = nullptr)
{
    SourceFrame frame;
    frame.width = frame.height = 1;
    auto keep = std::make_shared<int>(number);
    if (owner)
        *owner = keep;
    frame.owner = keep;
    frame.write = [number](uint8_t* packed) { packed[0] = packed[1] = packed[2] = uint8_t(number); };
    return frame;
}

} // namespace

class TestFrameHandOver : public QObject {
    Q_OBJECT

private slots:
    void init();
    void busyReceiverGetsTheNewestFrame();
    void framesPostedWhileStoppedAreDropped();
};

void TestFrameHandOver::init()
{
    g_receiver.reset();
}

// A slow receiver must be shown the present, not the past: of the frames that arrive while it
// works on one, only the newest waits for it, and the ones it replaced are let go at once (their
// buffers go back to the source).
void TestFrameHandOver::busyReceiverGetsTheNewestFrame()
{
    FrameHandOver handOver;
    // Declared after the hand-over, so a failed check lets the held callback go before the
    // hand-over waits for it.
    const std::unique_ptr<Receiver, void (*)(Receiver*)> letGo(&g_receiver, [](Receiver* r) { r->release(); });
    handOver.setFrameCallback(onFrame);
    handOver.setArrivalCallback(onArrival);
    handOver.start();
    {
        std::lock_guard<std::mutex> lock(g_receiver.mutex);
        g_receiver.hold = true;
    }
    handOver.post(numbered(1));
    QVERIFY(g_receiver.waitUntilHolding());

    std::weak_ptr<void> second, third, fourth;
    handOver.post(numbered(2, &second));
    handOver.post(numbered(3, &third));
    const bool secondLetGo = second.expired() && !third.expired();
    handOver.post(numbered(4, &fourth));
    const bool thirdLetGo = third.expired() && !fourth.expired();

    g_receiver.release();
    QVERIFY(g_receiver.waitForFrames(2));
    // A later frame, delivered after anything still waiting: nothing older comes between.
    handOver.post(numbered(5));
    QVERIFY(g_receiver.waitForFrames(3));
    QCOMPARE(g_receiver.frames(), (std::vector<int>{1, 4, 5}));
    QVERIFY(secondLetGo);
    QVERIFY(thirdLetGo);
    QVERIFY(fourth.expired());
    handOver.stop();
    std::lock_guard<std::mutex> lock(g_receiver.mutex);
    QCOMPARE(g_receiver.arrivals, 1);
}

void TestFrameHandOver::framesPostedWhileStoppedAreDropped()
{
    FrameHandOver handOver;
    handOver.setFrameCallback(onFrame);
    handOver.setArrivalCallback(onArrival);
    std::weak_ptr<void> early;
    handOver.post(numbered(1, &early));
    QVERIFY(early.expired());
    handOver.start();
    handOver.post(numbered(2));
    QVERIFY(g_receiver.waitForFrames(1));
    handOver.stop();

    std::weak_ptr<void> late;
    handOver.post(numbered(3, &late));
    QVERIFY(late.expired());
    // Started again: the arrival comes first, then only what is posted from now on.
    handOver.start();
    handOver.post(numbered(4));
    QVERIFY(g_receiver.waitForFrames(2));
    handOver.stop();
    QCOMPARE(g_receiver.frames(), (std::vector<int>{2, 4}));
    std::lock_guard<std::mutex> lock(g_receiver.mutex);
    QCOMPARE(g_receiver.arrivals, 2);
}

QTEST_APPLESS_MAIN(TestFrameHandOver)
#include "tst_framehandover.moc"

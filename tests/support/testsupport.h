#pragma once

#include <QColor>
#include <QObject>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QByteArray>
#include <QJsonObject>
#include <QPoint>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class MainWindow;
class QWidget;

namespace testsupport {

// parent's child of that object name and type; a test without it cannot go on.
template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// A private home folder for one test: HOME and the XDG folders point into it while it lives,
// so Documents, and everything the program writes there, is the test's own.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + "/Documents"; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig;
};

// Sets an environment variable for one scope and restores the old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    QByteArray m_name, m_old;
    bool m_had;
};

// The real main window for one test, built on first use by either accessor, in a private home
// and with no simulated camera, so the test is the only source of frames. Goes in the order it
// must: window, then environment, then home.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();
    // Once it covers its screen, so that from then on it keeps the size a test gives it.
    MainWindow* window();
    // Right after the program would have made it, before it has laid itself out on the screen.
    MainWindow* fullScreenWindow();
    // Destroys the window now, as the end of the program does.
    void closeWindow();
    const TempHome& home() const { return m_home; }
    QString pictureFolder() const { return m_home.documents() + "/Pivotrium"; }

private:
    TempHome m_home;
    ScopedEnv m_noCamera;
    std::unique_ptr<MainWindow> m_window;
};

// True when every channel of a is within tol of b.
bool near(const QColor& a, const QColor& b, int tol = 24);
// "(r, g, b)", for failure messages.
QString describe(const QColor& c);
// Share (0 to 1) of the pixels in rect that are near colour.
double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tol = 24);
// A left-button drag across widget from from to to in steps of moves, as a hand draws.
void drag(QWidget* widget, QPoint from, QPoint to, int steps = 20);
// Keeps a picture for a person to look at, as <name>.png in the screenshots folder of the build
// (beside the test executables), written whole or not at all so parallel runs cannot tear it.
// Returns the path, or an empty text when it could not be written.
QString keepScreenshot(const QImage& image, const QString& name);
// True when no pixel of image has any opacity: an annotation canvas with no mark on it.
bool allTransparent(const QImage& image);
// A packed 24-bit frame in the camera's layout (blue-green-red, rows bottom-up) of one colour.
QByteArray solidCameraFrame(int width, int height, const QColor& colour);
// The same layout made from an upright picture: the picture's top row ends up last in memory.
QByteArray cameraFrameFromImage(const QImage& upright);
// Hands frame to the main window's frame callback count times from a thread of its own, as the
// camera library does, and returns once the last call has.
void deliverFromCameraThread(const QByteArray& frame, int width, int height, int count = 1);

// Caps the size of every file this process writes for one scope, as a nearly full disk does:
// a write past the cap fails (EFBIG) instead of raising SIGXFSZ. Works without root or mounts.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();

private:
    qint64 m_oldSoft;
};

// A picture of random pixels, which JPEG cannot shrink much.
QImage noisePicture(int width, int height);

// What ffprobe says of a media file: its first video and audio streams (codec_type, codec_name,
// pix_fmt, width, height; empty when there is none) and its duration in seconds.
struct MediaProbe {
    QJsonObject video;
    QJsonObject audio;
    double seconds = 0;
};
MediaProbe probeMedia(const QString& path);
// Crafted picture files: a valid black RGB PNG of side x side pixels (about 1 MB for 20000, as
// every row is deflated alike and nothing big is ever built), and a JPEG of a few hundred bytes
// whose header declares size. The PNG may have 16 bits a channel and any colour type (2 RGB,
// 6 RGB with alpha, 0 grey, 4 grey with alpha).
QByteArray hugePng(int side, int bitDepth = 8, int colourType = 2);
QByteArray jpegDeclaring(QSize size);
// A size.width() x size.height() picture in four quarters: top left red (R), top right green (G),
// bottom left blue (B), bottom right white (W); colourOfLetter gives the colour of each letter.
QImage quarters(QSize size);
QColor colourOfLetter(QChar letter);
// The letters of the colours at the middle of picture's four quarters, top left, top right,
// bottom left, bottom right; '?' for one near none of them.
QString quarterLetters(const QImage& picture);
// The picture as a JPEG that says, in an EXIF block (APP1) right after its start, that it must
// be shown turned or mirrored as orientation (1 to 8) says.
QByteArray jpegWithOrientation(const QImage& picture, int orientation);
// Table rows for a test of jpegWithOrientation(quarters(...)): the columns "orientation" (1 to 8)
// and "shown", the letters of the quarters as the picture stands on screen.
void addOrientationRows();
// Writes bytes to path and returns path.
QString writeFile(const QString& path, const QByteArray& bytes);

// A picture file whose decode is held back until the test says so (or for 20 s, so that a
// decode blocking the releasing thread ends too), as a file on a slow disk. reached() tells
// whether a decode of it is being held, readerLetThrough() whether one has gone on.
class SlowPictureFile {
public:
    SlowPictureFile(const QString& path, const QByteArray& bytes);
    ~SlowPictureFile();
    void release();
    bool reached() const;
    bool readerLetThrough() const;
    QString path() const { return m_path; }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        bool reached = false;
        bool letThrough = false;
    };
    QString m_path;
    // Shared with the hook, which a reading thread may still run after this file is gone.
    std::shared_ptr<Gate> m_gate;
};

// A named pipe where a picture should be, with no writer: opening it to read blocks until one
// comes. The destructor lets a reader stuck in open() through, so a test that fails ends.
class NamedPipe {
public:
    explicit NamedPipe(const QString& path);
    ~NamedPipe();
    QString path() const { return m_path; }

private:
    QString m_path;
};

// Waits until every picture file read in the background has been handed over; false on timeout.
bool waitForPictures(int timeoutMs = 20000);

// Shows widget and waits until its window is on the screen. False, with the reason logged, when
// it never comes: nothing drawn in it can be judged then, so the caller stops the test.
bool showOnScreen(QWidget* widget);

// The seconds ffmpeg has written so far, from a progress line ("... time=00:00:02.40 ..."); 0 for
// another line.
double ffmpegProgressSeconds(const QString& line);

} // namespace testsupport

// Fails the test unless the pixel of image at point is within tol of expected, naming both.
#define VERIFY_PIXEL(image, point, expected, tol)                                                  \
    do {                                                                                           \
        const QColor got_ = (image).pixelColor(point);                                             \
        QVERIFY2(testsupport::near(got_, expected, tol),                                           \
                 qPrintable(QString("at (%1, %2): %3, expected %4")                                \
                                .arg((point).x())                                                  \
                                .arg((point).y())                                                  \
                                .arg(testsupport::describe(got_), testsupport::describe(expected)))); \
    } while (false)

#pragma once

#include "readbarcodethread.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>

class CCamWrap;
class ZXingThread;

namespace Ui {
class VideoScanWidget;
}

// The 360 x 360 scan window centred in an overlay of W x H (integer arithmetic truncating
// toward zero): left, top, right and bottom edges.
struct ScanWindow {
    int left, top, right, bottom;
};
ScanWindow scanWindowOf(int W, int H);

// The scan overlay: while it is shown, every live frame is read for a barcode or QR code. The
// first text read ends the scan: the overlay hides, opens the text's web links and shows the
// text in the message label.
class VideoScanWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoScanWidget(QWidget* parent = nullptr);
    ~VideoScanWidget() override;

    void setCamWrap(CCamWrap* camWrap);
    // Reads one camera frame (valid only during the call) on the camera's frame thread.
    void scanFrame(unsigned char* data, int width, int height);
    // True while the overlay is shown: the frame thread asks this instead of the widget's own
    // visibility, which belongs to the GUI thread.
    bool isScanning() const { return m_scanning.load(); }

    int scanLineOffset() const { return m_offset; }
    const QTimer& scanLineTimer() const { return m_timer; }
    // What the message label shows for a scanned text holding links link lines.
    static QString resultMessage(const QString& text, int links);

public slots:
    void scanGradualSlot();
    void receiveResult(QString flag, QString text, int time);
    void receiveImage(QImage image);
    void receiveResult(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initScanLine();
    // On the GUI thread: ends the scan with the text read.
    void showResult(const QString& text);

    Ui::VideoScanWidget* ui;
    QTimer m_timer;
    // Where the scan line goes next, below the scan window's top edge.
    int m_offset = 5;
    ZXingThread* m_pZXingThread = nullptr;
    ReadBarcodeThread m_readThread;
    std::atomic<CCamWrap*> m_camWrap{nullptr};
    // Set on the frame thread when a text was read, cleared when the overlay is shown again:
    // one result per showing.
    std::atomic<bool> m_resultRead{false};
    // Written on the GUI thread as the overlay shows and hides, read on the frame thread.
    std::atomic<bool> m_scanning{false};
};

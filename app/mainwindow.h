#pragma once

#include "camera/ccamwrap.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QString>

#include <atomic>
#include <vector>

class QLabel;
class QProcess;
class QSound;
class YuvWidget;

namespace Ui {
class MainWindow;
}

typedef unsigned char BYTE;

// The one full-screen window: builds every page once, holds the program's state and carries out
// the pages' commands.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool exitApp();
    void resetParents();

    // Frame road; onVideoFrame and the callbacks run on the camera library's frame thread.
    static void videoCallback(unsigned char* data, int width, int height, int size);
    static void videoArrivalCallback();
    void onVideoFrame(unsigned char* data, int width, int height, int size);
    void setVideoArrival(bool aar);

    void capture(bool b);
    void setLock(bool b);
    void setMirror(bool b);
    void doSaveImage(QImage img, int angle);
    void saveScreen();
    void updateFrameSize();

    YuvWidget* liveView() const { return m_pYuvWidget; }
    const QString& savePath() const { return m_savePath; }

signals:
    void saveImage(QImage img);
    void showImage(QImage img);
    void setBufferData(BYTE* data, int w, int h, int size);
    void receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV,
                      uint linesizeY, uint linesizeU, uint linesizeV);

public slots:
    void saveimage(QImage img);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initUi();
    void startCamera();

    QWidget* m_pCenterWidget = nullptr;
    YuvWidget* m_pYuvWidget = nullptr;
    CCamWrap m_camWrap;
    Ui::MainWindow* ui;
    std::atomic<bool> m_bLock{false};
    std::atomic<bool> m_bCapture{false};
    QSound* m_pSound = nullptr;
    QColor m_bkColor = QColor(9, 96, 57);
    int m_camIndex = 0;
    int m_resIndex = 0;
    QString m_micName;
    QString m_savePath;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QProcess* m_pProcess = nullptr;
    std::atomic<bool> m_bMirror{false};
    int m_hMode = 1;

    // Frame-thread only: the mirrored copy of a frame, kept to avoid an allocation per frame.
    std::vector<unsigned char> m_mirrorBuffer;
};

// The window the camera callbacks reach; set by the constructor.
extern std::atomic<MainWindow*> g_pMainWindow;

// A path in folder for a picture named name + ".jpg" that does not exist yet: name, then
// name-1, name-2, ... so that a capture never replaces an earlier one.
QString uniqueImagePath(const QString& folder, const QString& name);

#pragma once

#include "commands/commands.h"
#include "app/placement.h"
#include "annotation/markwidget.h"
#include "pages/panelwidget.h"
#include "camera/ccamwrap.h"
#include "pages/qgallerywidget.h"
#include "pages/settingwidget.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPair>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <vector>

class AboutWidget;
class BaseOpenGLWidget;
class BBClrWidget;
class CaptureSaver;
class CompareWidget;
class FaultDetectWidget;
class MarkWidget;
class MenuWidget;
class OpenGLWidget;
class PanelWidget;
class QGalleryWidget;
class QLabel;
class QSound;
class QTimer;
class ScreenRecorder;
class SettingWidget;
class SliderButton;
class TimerCapWidget;
class TimerWidget;
class VideoScanWidget;
class YuvWidget;
class timerLabel;

namespace Ui {
class MainWindow;
}

typedef unsigned char BYTE;

// The one full-screen window: builds every page once, holds the program's state and carries out
// the pages' commands.
class MainWindow : public QMainWindow, public MainCommands {
    Q_OBJECT
    Q_INTERFACES(MainCommands)

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool exitApp() override;
    void resetParents();

    // Frame road; onVideoFrame and the callbacks run on the camera library's frame thread.
    static void videoCallback(unsigned char* data, int width, int height, int size);
    static void videoArrivalCallback();
    void onVideoFrame(unsigned char* data, int width, int height, int size);
    void setVideoArrival(bool aar);
    // Frames the camera has handed to the window so far, on any thread.
    quint64 framesArrived() const { return m_framesArrived.load(); }

    void capture(bool b) override;
    void setLock(bool b) override;
    void setMirror(bool b) override;
    // bottomUp: img is a camera frame, stored bottom row first.
    void doSaveImage(QImage img, int angle, bool bottomUp = false);
    void saveScreen() override;
    void updateFrameSize();

    // Annotation and view commands: they act on the visible view only.
    void setMarkShape(int type, bool fill) override;
    void setPenWidth(int width) override;
    void setMarkColor(float r, float g, float b) override;
    void setMarkOpacity(float a) override;
    void setMouseMode() override;
    void setMarkMode() override;
    void setEraserMode() override;
    void rotateRight() override;
    void undoMark() override;
    void clearMark() override;
    ViewTarget visibleView() const;
    // The live view when it is the view the user sees, else null. The annotation and view
    // commands act on it; the still view and the compare page join them when they exist.
    YuvWidget* visibleLiveView() const;
    OpenGLWidget* visibleStillView() const;

    // Commands that always reach the live view.
    void setVisualizer(bool b) override;
    void setGray(bool b) override;
    void setBackColor(QColor c) override;
    void fitView(bool) override;
    void zoomIn() override;
    void zoomOut() override;

    // Pages: show, place, toggle and hide.
    void showMenuWidget() override;
    void showSettingWidget(int x, int y) override;
    void showDelayCapWidget() override;
    void showTimerCapWidget(int n) override;
    void showBBClrWidget(int x, int y) override;
    void showMarkWidget(int x, int y) override;
    void showSliderButton(int x, int y) override;
    void showClearLabel(int x, int y, QString text, bool show) override;
    void showAboutWidget() override;
    void showFaultDetectWidget() override;
    bool showVideoScanWidget() override;
    void showTipText(QString text) override;
    void showGallery(bool show) override;
    void resizeGallery() override;
    void closeGallery() override;
    void hidePopups() override;
    void showCompareWidget(bool show) override;
    void showImageWidget(QString path) override;

    // Counts the cameras as the fault check asks, keeping the window on its own camera.
    int cameraCount() override;
    int markType() const override;

    // Camera control: each a fixed sequence of calls on the camera library.
    void changeCamera(int i) override;
    void changeResolution(int i) override;
    void setHMode(bool hd) override;
    void reopenCamera(int colourSpace);
    void setBrightness(int value) override;
    void setContrast(int value) override;
    void setDefault() override;
    void setMode(bool picture) override;
    int getModeValue();
    void setModeValue(int value);
    void showCameraProperty() override;
    void autoFocus() override;
    // Whether a camera is open and listed; the camera commands reach the library only then.
    bool cameraOpen() const { return m_cameraOpen; }
    int cameraIndex() const { return m_camIndex; }
    // The on-screen sign while there is no picture from a camera; hidden while frames come.
    QLabel* cameraStatusLabel() const { return m_pCameraStatus; }

    // Screen recording and the save folder.
    void setRecord(bool start) override;
    void setMicName(QString name) override;
    void setSavePath(QString path) override;

    YuvWidget* liveView() const { return m_pYuvWidget; }
    PanelWidget* panelWidget() const { return m_pPanelWidget; }
    QLabel* clearLabel() const { return m_pClearLabel; }
    QWidget* imageWindow() const { return m_pImageWindow; }
    OpenGLWidget* imageWidget() const { return m_pImageWidget; }
    QGalleryWidget* galleryWidget() const { return m_pGalleryWidget; }
    CompareWidget* compareWidget() const { return m_pCompareWidget; }
    const QString& savePath() const { return m_savePath; }
    SettingWidget* settingWidget() const { return m_pSettingWidget; }
    const QString& micName() const { return m_micName; }
    // Null until the first recording.
    ScreenRecorder* recorder() const { return m_pRecorder; }

signals:
    void saveImage(QImage img);
    // A captured picture is complete on disk in the save folder.
    void imageSaved(QString path);
    void showImage(QImage img);
    void setBufferData(BYTE* data, int w, int h, int size);
    void receiveFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV,
                      uint linesizeY, uint linesizeU, uint linesizeV);

public slots:
    void saveimage(QImage img);
    void clearAllMark() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUi();
    void startCamera();
    // Places the views, the tool bar and the overlays on the window's current size.
    void layoutPages();
    // Full screen: makes the window cover its screen when the window manager left it otherwise.
    void checkAgainstScreen();
    // Opens camera m_camIndex with both callbacks and returns its resolutions as "WxH".
    QStringList openCameraSequence();
    // Says so when the open camera gives no picture for a while: unplugged, or never started.
    void watchFrames();
    void checkFrames();
    // Closes and opens the listed camera that sends nothing, on the stream, size and mode it had.
    void reopenStalledCamera();
    // Re-reads the library's camera list and, when a camera is open, finds it in the list again:
    // counting may number the cameras afresh. Returns the count.
    int readCameraList();
    // The open camera left the list: nothing is open until it, or another camera, comes.
    void cameraLost();
    // While no camera is open: opens the camera that came back, else one newly listed.
    void pollCameras();
    // Opens camera i of the list read last and fills the settings page. returning: the camera
    // that was lost comes back, with the stream, size and mode the user had chosen.
    void openListedCamera(int i, bool returning);
    // The sign on screen ("未检测到摄像头" and the like); an empty text takes it away.
    void showCameraStatus(const QString& text);
    void placeCameraStatus();
    // 拍照 while no picture comes says so, instead of waiting in silence.
    void sayWhyNoCapture();
    // Sizes as "WxH", the settings page's list.
    QStringList resolutionList(int camera);
    // The settings page's brightness and contrast sliders from the camera, at its current
    // values or at its defaults; returns the brightness and contrast values read.
    QPair<int, int> updateProcAmpRanges(int valueQuery);
    void onRecordFailed(const QString& reason, const QString& message);
    // A pop-up page where the placement rules put it, grown to its controls' minimum.
    void placePopup(QWidget* page, PopupPage kind, QPoint point = QPoint());
    // The tool bar's top edge, or the window's bottom while there is no tool bar.
    int toolBarY() const;
    bool compareVisible() const;
    // The compare page without the live view in a cell, or the still picture, lies over the
    // whole live view: it need not draw the frames nobody sees.
    bool liveViewCovered() const;
    // A gallery picture while the compare page is up: into the next free cell.
    void showImageInCompare(const QString& path);
    // Puts a view into compare cell i, in mouse mode and linked to the page.
    void putInCell(int i, QWidget* view);
    void takeOutOfCompare(QWidget* view);
    void pictureSaved(const QString& path);
    // Views in compare cells: the cells follow the window's new size, the views their cells.
    void layoutCompareCells(int w, int h);

    // What the tool bar and the palette show: the tool and pen of the view the pointer reaches.
    PanelMode toolModeOfVisibleView() const;
    MarkPen penOfVisibleView() const;
    void showToolsOfVisibleView();
    // Closing the compare page: its overlay's marks go with the pictures they were drawn on.
    void forgetOverlayMarks();
    void keepSliderWithWindow();

    QWidget* m_pCenterWidget = nullptr;
    QWidget* m_pImageWindow = nullptr;
    YuvWidget* m_pYuvWidget = nullptr;
    OpenGLWidget* m_pImageWidget = nullptr;
    CompareWidget* m_pCompareWidget = nullptr;
    CCamWrap m_camWrap;
    Ui::MainWindow* ui;
    PanelWidget* m_pPanelWidget = nullptr;
    // The pop-up pages: one that is deleted from outside is then missing, never dangling, and the
    // commands that need it do nothing. (The live view and the scan overlay, which the frame
    // thread reads, stay plain pointers.)
    QPointer<TimerWidget> m_pTimerWidget;
    QPointer<TimerCapWidget> m_pTimerCapWidget;
    QPointer<MenuWidget> m_pMenuWidget;
    QPointer<BBClrWidget> m_pBBClrWidget;
    QPointer<SettingWidget> m_pSettingWidget;
    QPointer<AboutWidget> m_pAboutWidget;
    QPointer<FaultDetectWidget> m_pFaultDetectWidget;
    QPointer<MarkWidget> m_pMarkWidget;
    VideoScanWidget* m_pVideoScanWidget = nullptr;
    QPointer<QGalleryWidget> m_pGalleryWidget;
    QPointer<QLabel> m_pClearLabel;
    QPointer<timerLabel> m_pTipLabel;
    // A frameless top-level window without parent, so the destructor deletes it.
    QPointer<SliderButton> m_pSliderButton;
    std::atomic<bool> m_bLock{false};
    // Captures asked for and not yet served: a count, not a flag, so each press made while the
    // picture is frozen still gives a picture of its own once it is unfrozen.
    std::atomic<int> m_pendingCaptures{0};
    // Bytes a capture of the latest frame holds: what each waiting capture will take.
    std::atomic<qint64> m_frameBytes{0};
    QSound* m_pSound = nullptr;
    QColor m_bkColor = QColor(9, 96, 57);
    int m_camIndex = 0;
    int m_resIndex = 0;
    QString m_micName;
    QString m_savePath;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    // Owns the ffmpeg process; made on the first recording.
    ScreenRecorder* m_pRecorder = nullptr;
    // Exit waits for the recording to be finished, without blocking the window.
    bool m_exitAfterRecording = false;
    QTimer* m_screenCheck = nullptr;
    // Runs only while a camera is open; compares the frame count between its ticks.
    QTimer* m_frameWatch = nullptr;
    quint64 m_framesAtWatch = 0;
    bool m_stallShown = false;
    // Looks in a row that found no new frame while the camera stayed listed.
    int m_emptyLooks = 0;
    // The window's camera by its name, so that it is found again when the library numbers the
    // cameras afresh (two cameras of one name are told apart only by their numbers); its sizes
    // give a camera that comes back the size chosen before.
    bool m_cameraOpen = false;
    QString m_cameraName;
    QStringList m_cameraSizes;
    // The camera left the list while open; it is reopened when it comes back.
    bool m_cameraLost = false;
    // The names as the library listed them at the last count.
    QStringList m_cameraNames;
    // Runs only while no camera is open and a library is loaded.
    QTimer* m_cameraPoll = nullptr;
    // The list as the poll read it last: a name that was not there has arrived since.
    QStringList m_pollNames;
    QLabel* m_pCameraStatus = nullptr;
    // Frames counted when the sign went up: one since then is a picture to capture.
    quint64 m_framesAtStatus = 0;
    // The mode the camera was last told, told again to a camera that comes back.
    bool m_pictureMode = true;
    std::atomic<bool> m_bMirror{false};
    // Counted before the freeze check: a frame counted after a freeze started after it.
    std::atomic<quint64> m_framesArrived{0};
    int m_hMode = 1;

    // Frame-thread only: the mirrored copy of a frame, kept to avoid an allocation per frame.
    std::vector<unsigned char> m_mirrorBuffer;
    CaptureSaver* m_pSaver = nullptr;
    // Set when the save folder could not be made and m_savePath fell back to Documents.
    QString m_blockedSavePath;
    QString m_fallbackSavePath;
    // The shape each view draws when it draws (its own type reads 10 while it erases), by
    // ViewTarget.
    int m_drawingShape[4] = {1, 1, 1, 1};
    // The slide-to-clear control was hidden because the window was minimised.
    bool m_sliderAwayWithWindow = false;
};

// The window the camera callbacks reach; set by the constructor.
extern std::atomic<MainWindow*> g_pMainWindow;

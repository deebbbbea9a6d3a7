#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/capturesaver.h"

#include "annotation/bbclrwidget.h"
#include "annotation/canvaswidget.h"
#include "annotation/shapes.h"
#include "annotation/markwidget.h"
#include "annotation/sliderbutton.h"
#include "annotation/workthread.h"
#include "pages/aboutwidget.h"
#include "pages/comparewidget.h"
#include "pages/faultdetectwidget.h"
#include "pages/menuwidget.h"
#include "app/screenrecorder.h"
#include "pages/panelwidget.h"
#include "pages/qgallerywidget.h"
#include "pages/settingwidget.h"
#include "pages/timercapwidget.h"
#include "pages/timerwidget.h"
#include "pages/timerlabel.h"
#include "scan/videoscanwidget.h"
#include "views/openglwidget.h"
#include "views/yuvwidget.h"

#include <QDateTime>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QSound>
#include <QStandardPaths>
#include <QTimer>
#include <QTransform>
#include <QWindow>

#include <cstring>

std::atomic<MainWindow*> g_pMainWindow{nullptr};

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    g_pMainWindow.store(this);

    // Keeps a one-pixel border on the full-screen window so pop-ups can appear over it; only the
    // Windows platform plug-in has this function.
    winId();
    if (QWindow* window = windowHandle()) {
        typedef void (*SetHasBorder)(QWindow*, bool);
        if (auto fn = reinterpret_cast<SetHasBorder>(
                QGuiApplication::platformFunction("WindowsSetHasBorderInFullScreen")))
            fn(window, true);
    }

    m_pSaver = new CaptureSaver(this);
    connect(m_pSaver, &CaptureSaver::saved, this, &MainWindow::pictureSaved);
    connect(m_pSaver, &CaptureSaver::failed, this, &MainWindow::showTipText);
    initUi();
    // Whether the window manager really made the window cover its screen, asked once a moment
    // after each change into full screen, when the hand-shake is over.
    m_screenCheck = new QTimer(this);
    m_screenCheck->setSingleShot(true);
    m_screenCheck->setInterval(300);
    connect(m_screenCheck, &QTimer::timeout, this, &MainWindow::checkAgainstScreen);
    showFullScreen();
    connect(this, SIGNAL(saveImage(QImage)), this, SLOT(saveimage(QImage)));
    if (m_pImageWidget)
        connect(this, SIGNAL(showImage(QImage)), m_pImageWidget, SLOT(setImage(QImage)));
    // Every picture written in this run joins the gallery.
    if (m_pGalleryWidget)
        connect(this, &MainWindow::imageSaved, m_pGalleryWidget, &QGalleryWidget::addImage);
    startCamera();
}

MainWindow::~MainWindow()
{
    // A recording still running (the window closed other than through exit) is finished first,
    // briefly: whatever ffmpeg has written plays either way.
    delete m_pRecorder;
    m_pRecorder = nullptr;
    // The camera goes first, so no frame can reach a view that is being destroyed.
    if (m_frameWatch)
        m_frameWatch->stop();
    if (m_cameraPoll)
        m_cameraPoll->stop();
    if (m_cameraOpen)
        m_camWrap.closeCamera(m_camIndex);
    m_camWrap.freeBarcodeLib();
    m_camWrap.unload();
    // A frame already taken for a capture is still written: the queued hand-over first, then
    // the saver's queue.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_pSaver->waitForDone();
    // The slide-to-clear control has no parent, so nothing else deletes it.
    delete m_pSliderButton;
    m_pSliderButton = nullptr;
    MainWindow* self = this;
    g_pMainWindow.compare_exchange_strong(self, nullptr);
    delete ui;
    delete m_pSound;
}

void MainWindow::initUi()
{
    m_pCenterWidget = new QWidget(this);
    m_pCenterWidget->show();
    setCentralWidget(m_pCenterWidget);

    m_pYuvWidget = new YuvWidget(this);
    m_pYuvWidget->setBKColor(m_bkColor);

    m_pCompareWidget = new CompareWidget(this);
    m_pCompareWidget->setOwner(m_pYuvWidget);
    m_pCompareWidget->hide();

    m_pImageWindow = new QWidget(this);
    m_pImageWindow->hide();

    m_pImageWidget = new OpenGLWidget(m_pImageWindow);
    m_pImageWidget->show();
    // Whatever shows, hides or moves these decides whether the live view is seen.
    for (QWidget* watched : {static_cast<QWidget*>(m_pYuvWidget), static_cast<QWidget*>(m_pCompareWidget), m_pImageWindow})
        watched->installEventFilter(this);
    m_pTimerWidget = new TimerWidget(this);
    m_pTimerWidget->hide();
    m_pTimerCapWidget = new TimerCapWidget(this);
    m_pTimerCapWidget->hide();
    m_pMenuWidget = new MenuWidget(this);
    m_pMenuWidget->hide();
    m_pBBClrWidget = new BBClrWidget(this);
    m_pBBClrWidget->hide();
    m_pAboutWidget = new AboutWidget(this);
    m_pAboutWidget->hide();
    m_pFaultDetectWidget = new FaultDetectWidget(this);
    m_pFaultDetectWidget->hide();
    m_pSettingWidget = new SettingWidget(this);
    m_pSettingWidget->hide();
    m_pMarkWidget = new MarkWidget(this);
    m_pMarkWidget->hide();
    m_pVideoScanWidget = new VideoScanWidget(this);
    m_pVideoScanWidget->hide();
    m_pGalleryWidget = new QGalleryWidget(this);
    m_pGalleryWidget->hide();

    m_pClearLabel = new QLabel(QStringLiteral("长按清空"), this);
    m_pClearLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_pClearLabel->font();
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(30);
    m_pClearLabel->setFont(font);
    m_pClearLabel->resize(clearLabelSize(m_pClearLabel->text()));
    m_pClearLabel->setAutoFillBackground(true);
    m_pClearLabel->setStyleSheet("QLabel{border: 2px solid #8f8f91;border-radius: 6px;"
                                 "background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                                 " stop: 0 #f6f7fa, stop: 1 #dadbde);min-width: 80px;}");
    m_pClearLabel->hide();

    m_pTipLabel = new timerLabel(this);
    m_pTipLabel->hide();

    // The camera's state while no picture comes; it stays until frames come again.
    m_pCameraStatus = new QLabel(this);
    m_pCameraStatus->setObjectName(QStringLiteral("cameraStatusLabel"));
    m_pCameraStatus->setAlignment(Qt::AlignCenter);
    m_pCameraStatus->setTextFormat(Qt::PlainText);
    QFont statusFont = m_pCameraStatus->font();
    statusFont.setFamily(QStringLiteral("微软雅黑"));
    statusFont.setPixelSize(30);
    m_pCameraStatus->setFont(statusFont);
    m_pCameraStatus->setStyleSheet(QStringLiteral("QLabel{border:0px;border-radius:6px;padding:12px 24px;"
                                                  "background:qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                                  "stop:0 #ccf6f7fa, stop:1 #ccdadbde);}"));
    // Drawing goes on over the sign.
    m_pCameraStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pCameraStatus->hide();

    m_pSliderButton = new SliderButton(nullptr);
    // A window of its own: left open, it must not keep the program running after the main window
    // has closed.
    m_pSliderButton->setAttribute(Qt::WA_QuitOnClose, false);
    m_pSliderButton->hide();
    connect(m_pSliderButton, SIGNAL(clearMark()), this, SLOT(clearAllMark()));

    m_pPanelWidget = new PanelWidget(this);
    m_pPanelWidget->createPopups(m_pYuvWidget);
    m_pPanelWidget->resize(width(), 200);
    m_pPanelWidget->move(0, height() - 200);
    m_pPanelWidget->show();

    m_pSound = new QSound(":/wav/capture.wav");

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = documents + "/Pivotrium";
    m_savePath = QDir().mkpath(folder) ? folder : documents;
    if (m_savePath != folder) {
        m_blockedSavePath = folder;
        m_fallbackSavePath = documents;
    }
    if (m_pSettingWidget)
        m_pSettingWidget->setSavePath(m_savePath);
}

void MainWindow::startCamera()
{
    m_camWrap.init(std::string());
    m_camWrap.init_camera();
    m_camWrap.loadBarcodeLib();
    // Before any camera opens, so every frame the overlay reads finds the reader.
    if (m_pVideoScanWidget)
        m_pVideoScanWidget->setCamWrap(&m_camWrap);

    m_camIndex = 0;
    const int count = readCameraList();
    qDebug() << "camera count = " << count;
    if (count > 0) {
        if (m_pSettingWidget)
            m_pSettingWidget->setCameraList(m_cameraNames, m_camIndex);

        const QStringList resolutions = openCameraSequence();
        if (m_pSettingWidget)
            m_pSettingWidget->setResolutionList(resolutions, 0);
        updateProcAmpRanges(VideoProcAmp_Current);
    } else {
        showCameraStatus(QStringLiteral("未检测到摄像头"));
        pollCameras();
    }

    QStringList microphones;
    const int mics = m_camWrap.getMicrophoneCount();
    for (int i = 0; i < mics; ++i)
        microphones << QString::fromLocal8Bit(m_camWrap.getMicrophoneName(i).c_str());
    if (m_pSettingWidget && !microphones.isEmpty()) {
        m_micName = microphones.first();
        m_pSettingWidget->setMicrophoneList(microphones, 0);
    }
}

void MainWindow::watchFrames()
{
    if (!m_frameWatch) {
        m_frameWatch = new QTimer(this);
        m_frameWatch->setObjectName(QStringLiteral("frameWatch"));
        m_frameWatch->setInterval(3000);
        connect(m_frameWatch, &QTimer::timeout, this, &MainWindow::checkFrames);
    }
    m_framesAtWatch = m_framesArrived.load();
    m_stallShown = false;
    m_emptyLooks = 0;
    m_frameWatch->start();
}

void MainWindow::checkFrames()
{
    const quint64 frames = m_framesArrived.load();
    if (frames != m_framesAtWatch) {
        m_framesAtWatch = frames;
        m_emptyLooks = 0;
        if (m_stallShown) {
            m_stallShown = false;
            showCameraStatus(QString());
        }
        return;
    }
    // No picture since the last look: the list tells a camera pulled out from one that is
    // still there but sends nothing. Read only while no frame comes, so a streaming camera
    // costs nothing here.
    readCameraList();
    if (!m_cameraOpen)
        return;
    if (!m_stallShown) {
        m_stallShown = true;
        showCameraStatus(QStringLiteral("摄像头没有画面"));
    }
    // Still listed, yet its stream may have ended for good: pulled out and plugged back in
    // between two looks, no count saw it gone. Opened again at once, then every fourth look
    // (about 12 s), so a cable that drops again during the reopen still comes back while a
    // camera that merely sends nothing is not torn down at every look.
    if (m_emptyLooks++ % 4 == 0)
        reopenStalledCamera();
}

void MainWindow::reopenStalledCamera()
{
    qDebug() << "MainWindow: camera" << m_cameraName << "sends no picture, opening it again";
    const int looks = m_emptyLooks;
    m_camWrap.closeCamera(m_camIndex);
    openListedCamera(m_camIndex, true);
    if (!m_cameraOpen)
        return;
    // The sign stays until frames really come.
    m_emptyLooks = looks;
    m_stallShown = true;
    showCameraStatus(QStringLiteral("摄像头没有画面"));
}

int MainWindow::readCameraList()
{
    const int count = m_camWrap.getCameraCount();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(m_camWrap.getDevName(i).c_str());
    m_cameraNames = names;
    if (!m_cameraOpen)
        return count;
    // The library keeps a listed camera's number, but a camera gone from the list may take its
    // number with it: the window's camera is then found by its name.
    if (names.value(m_camIndex, QString()) != m_cameraName || m_camIndex >= count) {
        const int found = names.indexOf(m_cameraName);
        if (found < 0) {
            cameraLost();
        } else {
            qDebug() << "MainWindow: camera" << m_cameraName << "is now number" << found;
            m_camIndex = found;
            if (m_pSettingWidget)
                m_pSettingWidget->setCameraList(names, found);
        }
    }
    return count;
}

void MainWindow::cameraLost()
{
    qDebug() << "MainWindow: camera" << m_cameraName << "left the list";
    // The library has stopped it for good; its old number may name another camera by now, so
    // nothing is closed by it.
    m_cameraOpen = false;
    m_cameraLost = true;
    if (m_frameWatch)
        m_frameWatch->stop();
    m_stallShown = false;
    if (m_pSettingWidget) {
        m_pSettingWidget->setCameraList(m_cameraNames, -1);
        m_pSettingWidget->clearCameraChoice();
    }
    showCameraStatus(QStringLiteral("摄像头已断开"));
    pollCameras();
}

void MainWindow::pollCameras()
{
    if (m_cameraOpen || !m_camWrap.isLoaded()) {
        if (m_cameraPoll)
            m_cameraPoll->stop();
        return;
    }
    if (!m_cameraPoll) {
        // Counting re-reads the device list; a few seconds between reads keeps waiting cheap.
        m_cameraPoll = new QTimer(this);
        m_cameraPoll->setObjectName(QStringLiteral("cameraPoll"));
        m_cameraPoll->setInterval(2000);
        connect(m_cameraPoll, &QTimer::timeout, this, &MainWindow::pollCameras);
    }
    if (!m_cameraPoll->isActive()) {
        // The first call only starts the waiting: the list was read just now.
        m_pollNames = m_cameraNames;
        m_cameraPoll->start();
        return;
    }
    // Compared with the poll's own last reading: the settings page may have read the list since.
    const QStringList before = m_pollNames;
    readCameraList();
    m_pollNames = m_cameraNames;
    int pick = m_cameraLost ? m_cameraNames.indexOf(m_cameraName) : -1;
    const bool returning = pick >= 0;
    // Else a camera that came since the last reading: the library numbers new ones after the
    // ones it lists already.
    for (int i = 0; pick < 0 && i < m_cameraNames.size(); ++i)
        if (i >= before.size() || before[i] != m_cameraNames[i])
            pick = i;
    if (pick >= 0) {
        openListedCamera(pick, returning);
    } else if (before != m_cameraNames && m_pSettingWidget) {
        m_pSettingWidget->setCameraList(m_cameraNames, -1);
        m_pSettingWidget->clearCameraChoice();
    }
}

void MainWindow::openListedCamera(int i, bool returning)
{
    qDebug() << "MainWindow: opening camera" << i << m_cameraNames.value(i);
    const QString chosenSize = returning ? m_cameraSizes.value(m_resIndex) : QString();
    m_camIndex = i;
    if (!returning) {
        // Another camera starts as a camera change leaves it; the stream stays the page's.
        m_bMirror.store(false);
        if (m_pYuvWidget)
            m_pYuvWidget->m_gray.store(false);
        if (m_pSettingWidget)
            m_pSettingWidget->resetImageOptions();
        m_pictureMode = true;
    }
    const int r = qMax(0, resolutionList(i).indexOf(chosenSize));
    m_resIndex = r;
    // The library takes both at the next open; the page shows them already.
    m_camWrap.setDefaultColorSpace(i, m_hMode);
    m_camWrap.setResolution(i, r);
    const QStringList resolutions = openCameraSequence();
    if (m_pSettingWidget) {
        m_pSettingWidget->setCameraList(m_cameraNames, i);
        m_pSettingWidget->setResolutionList(resolutions, r);
    }
    // A camera that comes back starts afresh: it takes the mode the page shows.
    setMode(m_pictureMode);
    updateProcAmpRanges(VideoProcAmp_Current);
    if (!returning && m_pYuvWidget)
        m_pYuvWidget->reset();
}

void MainWindow::showCameraStatus(const QString& text)
{
    if (!m_pCameraStatus)
        return;
    if (text.isEmpty()) {
        m_pCameraStatus->hide();
        return;
    }
    m_framesAtStatus = m_framesArrived.load();
    m_pCameraStatus->setText(text);
    m_pCameraStatus->adjustSize();
    placeCameraStatus();
    m_pCameraStatus->show();
}

void MainWindow::placeCameraStatus()
{
    if (!m_pCameraStatus)
        return;
    const QSize size = m_pCameraStatus->size();
    // In the upper middle, clear of the tool bar's pop-ups and the tips below the middle.
    m_pCameraStatus->move((width() - size.width()) / 2, height() / 4 - size.height() / 2);
    // Over the live view and under every page: the compare page and the still picture, which
    // lie over the live view, cover the sign with it.
    if (m_pCompareWidget)
        m_pCameraStatus->stackUnder(m_pCompareWidget);
}

void MainWindow::sayWhyNoCapture()
{
    // While the sign says no picture comes, and none came since.
    const quint64 frames = m_framesArrived.load();
    if (!m_pCameraStatus || m_pCameraStatus->isHidden() || frames != m_framesAtStatus)
        return;
    // A frame on its way still serves the request: looked at again a moment later. A request
    // no frame served then is dropped, rather than served by a camera that comes much later.
    QTimer::singleShot(1000, this, [this, frames] {
        if (m_framesArrived.load() != frames || !m_pCameraStatus || m_pCameraStatus->isHidden()
            || m_pendingCaptures.exchange(0) == 0)
            return;
        showTipText(m_pCameraStatus->text() + QStringLiteral("，无法拍照"));
    });
}

QStringList MainWindow::resolutionList(int camera)
{
    QStringList resolutions;
    const int n = m_camWrap.getResCount(camera);
    for (int k = 0; k < n; ++k)
        resolutions << QString("%1x%2").arg(m_camWrap.getResWidth(camera, k)).arg(m_camWrap.getResHeight(camera, k));
    return resolutions;
}

QStringList MainWindow::openCameraSequence()
{
    m_camWrap.openCamera(m_camIndex, 0);
    m_camWrap.setVideoCB(m_camIndex, &MainWindow::videoCallback);
    m_camWrap.setVideoArrivalCB(m_camIndex, &MainWindow::videoArrivalCallback);
    // A number the last count did not list opens nothing.
    m_cameraOpen = m_camIndex >= 0 && m_camIndex < m_cameraNames.size();
    if (m_cameraOpen)
        watchFrames();
    updateFrameSize();

    const QStringList resolutions = resolutionList(m_camIndex);
    if (!m_cameraOpen)
        return resolutions;
    // What finds this camera again when the library numbers the cameras afresh.
    m_cameraLost = false;
    m_cameraName = m_cameraNames.value(m_camIndex);
    m_cameraSizes = resolutions;
    if (m_cameraPoll)
        m_cameraPoll->stop();
    showCameraStatus(QString());
    return resolutions;
}

QPair<int, int> MainWindow::updateProcAmpRanges(int valueQuery)
{
    const int bMin = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Brightness, VideoProcAmp_Min);
    const int bMax = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Brightness, VideoProcAmp_Max);
    const int bValue = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Brightness, valueQuery);
    const int cMin = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Contrast, VideoProcAmp_Min);
    const int cMax = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Contrast, VideoProcAmp_Max);
    const int cValue = m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Contrast, valueQuery);
    if (m_pSettingWidget) {
        m_pSettingWidget->setBrightnessRange(bMin, bMax, bValue);
        m_pSettingWidget->setContrastRange(cMin, cMax, cValue);
    }
    return {bValue, cValue};
}

void MainWindow::updateFrameSize()
{
    m_frameWidth = m_camWrap.getResWidth(m_camIndex, m_resIndex);
    m_frameHeight = m_camWrap.getResHeight(m_camIndex, m_resIndex);
}

bool MainWindow::exitApp()
{
    // A recording is finished first, with the window still answering; it closes once ffmpeg has
    // ended, at the latest when a hung ffmpeg has been killed.
    if (m_pRecorder && m_pRecorder->isRunning()) {
        if (!m_exitAfterRecording) {
            m_exitAfterRecording = true;
            connect(m_pRecorder, &ScreenRecorder::ended, this, &MainWindow::exitApp, Qt::QueuedConnection);
            m_pRecorder->stop();
            showTipText(QStringLiteral("正在保存录像…"));
        }
        return true;
    }
    // Every stroke thread: the live view's and those of the still and compare views.
    WorkThread::stopAll();
    // Pictures still being written are finished by the destructor, once the window is gone.
    return close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager while recording: finish the file as 退出 does, without
    // blocking the window, instead of the destructor's short wait and kill.
    if (m_pRecorder && m_pRecorder->isRunning()) {
        event->ignore();
        exitApp();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::resetParents()
{
    if (m_pYuvWidget)
        m_pYuvWidget->setParent(this);
    if (m_pCompareWidget)
        m_pCompareWidget->setParent(this);
    if (m_pImageWidget)
        m_pImageWidget->setParent(m_pImageWindow);
    if (m_pTimerWidget)
        m_pTimerWidget->setParent(this);
    if (m_pTimerCapWidget)
        m_pTimerCapWidget->setParent(this);
    if (m_pMenuWidget)
        m_pMenuWidget->setParent(this);
    if (m_pBBClrWidget)
        m_pBBClrWidget->setParent(this);
    for (QWidget* page : {static_cast<QWidget*>(m_pAboutWidget), static_cast<QWidget*>(m_pFaultDetectWidget)})
        if (page)
            page->setParent(this);
    if (m_pSettingWidget)
        m_pSettingWidget->setParent(this);
    if (m_pMarkWidget)
        m_pMarkWidget->setParent(this);
    if (m_pVideoScanWidget)
        m_pVideoScanWidget->setParent(this);
    if (m_pGalleryWidget)
        m_pGalleryWidget->setParent(this);
    if (m_pPanelWidget)
        m_pPanelWidget->setParent(this);
}

void MainWindow::mousePressEvent(QMouseEvent*) {}

void MainWindow::mouseReleaseEvent(QMouseEvent*)
{
    hidePopups();
}

void MainWindow::mouseMoveEvent(QMouseEvent*) {}

void MainWindow::resizeEvent(QResizeEvent*)
{
    layoutPages();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    keepSliderWithWindow();
    layoutPages();
    if (!m_screenCheck)
        return;
    if (windowState() & Qt::WindowFullScreen)
        m_screenCheck->start();
    else
        m_screenCheck->stop();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    layoutPages();
    if (m_screenCheck && (windowState() & Qt::WindowFullScreen))
        m_screenCheck->start();
}

void MainWindow::checkAgainstScreen()
{
    const Qt::WindowStates state = windowState();
    if (!(state & Qt::WindowFullScreen) || (state & Qt::WindowMinimized) || !isVisible() || !windowHandle())
        return;
    QScreen* screen = windowHandle()->screen();
    if (screen && geometry() != screen->geometry()) {
        qDebug() << "MainWindow::checkAgainstScreen" << geometry() << "on" << screen->geometry();
        setGeometry(screen->geometry());
    }
    layoutPages();
}

void MainWindow::layoutPages()
{
    // The window's own size: a resize event can carry a size the window has already left (the X11
    // window manager's hand-shake delivers one now and then, after the full-screen one).
    const int w = width();
    const int h = height();
    for (QWidget* page : {m_pCenterWidget, m_pImageWindow})
        if (page)
            page->resize(w, h);
    // A view lent to a compare cell keeps the cell's size; the page lays it out below.
    if (m_pYuvWidget && m_pYuvWidget->parentWidget() == this)
        m_pYuvWidget->resize(w, h);
    if (m_pImageWidget && m_pImageWidget->parentWidget() == m_pImageWindow)
        m_pImageWidget->resize(w, h);
    layoutCompareCells(w, h);

    if (m_pPanelWidget) {
        m_pPanelWidget->setGeometry(toolBarGeometry(w, h));
        m_pPanelWidget->show();
    }
    if (m_pVideoScanWidget)
        m_pVideoScanWidget->setGeometry(scanOverlayGeometry(w, h));
    placeCameraStatus();
    if (m_pGalleryWidget && m_pPanelWidget) {
        const QRect gallery = galleryGeometry(w, toolBarY(), m_pPanelWidget->galleryWidth());
        qDebug() << "gallery w = " << gallery.width();
        qDebug() << "         h = " << gallery.height();
        m_pGalleryWidget->setGeometry(gallery);
        m_pGalleryWidget->setItemSize(gallery.width(), gallery.height());
    }
}

void MainWindow::layoutCompareCells(int w, int h)
{
    if (!m_pCompareWidget)
        return;
    m_pCompareWidget->resize(w, h);
    if (m_pCompareWidget->layoutMode() == CompareLayoutNone)
        return;
    // The margins the page was opened with, taken from the new size.
    m_pCompareWidget->setMarginX(compareMarginX(w, m_pPanelWidget ? m_pPanelWidget->galleryWidth() : 0));
    m_pCompareWidget->setMarginY(h / 10);
    m_pCompareWidget->relayout();
}

// ---- frame road ----

void MainWindow::videoCallback(unsigned char* data, int width, int height, int size)
{
    if (MainWindow* window = g_pMainWindow.load())
        window->onVideoFrame(data, width, height, size);
}

void MainWindow::videoArrivalCallback()
{
    if (MainWindow* window = g_pMainWindow.load())
        window->setVideoArrival(true);
}

void MainWindow::onVideoFrame(unsigned char* data, int width, int height, int)
{
    m_framesArrived.fetch_add(1);
    if (!data || width <= 0 || height <= 0)
        return;
    m_frameBytes.store(captureCopyBytes(width, height));
    // Frozen: the view may still want one frame, to show the frozen picture in full detail.
    const bool locked = m_bLock.load();
    if (locked && !(m_pYuvWidget && m_pYuvWidget->wantsFrame()))
        return;

    const size_t rowBytes = size_t(width) * 3;
    if (m_pYuvWidget) {
        if (m_bMirror.load()) {
            m_mirrorBuffer.resize(rowBytes * size_t(height));
            for (int y = 0; y < height; ++y) {
                const unsigned char* src = data + rowBytes * y;
                unsigned char* dst = m_mirrorBuffer.data() + rowBytes * y + rowBytes - 3;
                for (int x = 0; x < width; ++x, src += 3, dst -= 3)
                    std::memcpy(dst, src, 3);
            }
            m_pYuvWidget->updateVideoData(m_mirrorBuffer.data(), width, height);
        } else {
            m_pYuvWidget->updateVideoData(data, width, height);
        }
    }
    if (locked)
        return;

    if (m_pendingCaptures.load() > 0) {
        // The library reuses its buffer after the call: the picture gets its own copy. With the
        // budget spent by pictures not yet written, a later frame serves the capture instead.
        const QImage img = takeCaptureCopy(data, width, height);
        if (!img.isNull())
            emit saveImage(img);
    }

    // The frame as delivered, never the mirrored copy.
    if (m_pVideoScanWidget && m_pVideoScanWidget->isScanning())
        m_pVideoScanWidget->scanFrame(data, width, height);
}

void MainWindow::setVideoArrival(bool aar)
{
    qDebug() << "MainWindow::setVideoArrival aar = " << (aar ? "true" : "false");
    if (m_pYuvWidget)
        m_pYuvWidget->setVideoArrival(aar);
}

void MainWindow::capture(bool b)
{
    if (!b) {
        m_pendingCaptures.store(0);
        return;
    }
    // Every capture not yet written holds a whole frame: refused beyond the budget, rather than
    // let the waiting pictures take the memory.
    const qint64 frame = m_frameBytes.load();
    const int waiting = m_pendingCaptures.load();
    if (!captureFits(captureBytesHeld() + waiting * frame, frame)) {
        showTipText(m_bLock.load() && waiting > 0
                        ? QStringLiteral("画面已冻结，解冻后拍照 %1 张，不能再多，这次未拍照").arg(waiting)
                        : QStringLiteral("等待保存的照片太多，这次未拍照"));
        return;
    }
    sayWhyNoCapture();
    const int pending = m_pendingCaptures.fetch_add(1) + 1;
    // The picture waits for the first live frame after the unfreeze: say so now, or the press
    // looks lost.
    if (m_bLock.load())
        showTipText(pending == 1 ? QStringLiteral("画面已冻结，解冻后拍照")
                                 : QStringLiteral("画面已冻结，解冻后拍照 %1 张").arg(pending));
}

void MainWindow::setLock(bool b)
{
    if (m_pYuvWidget)
        m_pYuvWidget->setHeld(b);
    m_bLock.store(b);
    // The waiting captures are taken now: a tip that still says the picture is frozen would lie.
    if (!b && m_pTipLabel && m_pTipLabel->isVisible()
        && m_pTipLabel->text().startsWith(QStringLiteral("画面已冻结")))
        m_pTipLabel->hide();
}

void MainWindow::setMirror(bool b)
{
    m_bMirror.store(b);
}

void MainWindow::saveimage(QImage img)
{
    // One picture per request; frames that came while the last one was on its way find none.
    int pending = m_pendingCaptures.load();
    do {
        if (pending <= 0)
            return;
    } while (!m_pendingCaptures.compare_exchange_weak(pending, pending - 1));
    const int angle = m_pYuvWidget ? 360 - int(m_pYuvWidget->transform().angle) : 360;
    // Flipped upright by the saver, off the GUI thread.
    doSaveImage(img, angle, true);
}

void MainWindow::doSaveImage(QImage img, int angle, bool bottomUp)
{
    qDebug() << "MainWindow::doSaveImage";
    if (m_pSound)
        m_pSound->play();
    const QString name = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    m_pSaver->save(img, angle, bottomUp, m_savePath, name);
}

void MainWindow::pictureSaved(const QString& path)
{
    // Not where the user looks for it: say where it went. It is a picture of this run all the
    // same, so the gallery shows it like any other.
    if (!m_fallbackSavePath.isEmpty() && QFileInfo(path).path() == m_fallbackSavePath)
        showTipText(QString::fromUtf8("无法创建文件夹 %1\n照片已保存到 %2")
                        .arg(QDir::toNativeSeparators(m_blockedSavePath), QDir::toNativeSeparators(path)));
    emit imageSaved(path);
}

void MainWindow::saveScreen()
{
    QWidget* shown = nullptr;
    switch (visibleView()) {
    case ViewTarget::Compare:
        shown = m_pCompareWidget;
        break;
    case ViewTarget::Still:
        shown = m_pImageWidget;
        break;
    case ViewTarget::Live:
        shown = m_pYuvWidget;
        break;
    case ViewTarget::None:
        break;
    }
    if (shown)
        doSaveImage(shown->grab().toImage(), 0);
}

int MainWindow::toolBarY() const
{
    return m_pPanelWidget ? m_pPanelWidget->y() : height();
}

// ---- annotation and view commands ----

YuvWidget* MainWindow::visibleLiveView() const
{
    return visibleView() == ViewTarget::Live ? m_pYuvWidget : nullptr;
}

ViewTarget MainWindow::visibleView() const
{
    const bool compare = m_pCompareWidget && compareVisible();
    const bool still = m_pImageWidget && m_pImageWidget->isVisible();
    return chooseView(compare, still, m_pYuvWidget != nullptr);
}

OpenGLWidget* MainWindow::visibleStillView() const
{
    return visibleView() == ViewTarget::Still ? m_pImageWidget : nullptr;
}

void MainWindow::setMarkShape(int type, bool fill)
{
    m_drawingShape[int(visibleView())] = type;
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->setOverlayValue(type, fill);
    if (OpenGLWidget* still = visibleStillView()) {
        still->setShapeType(type);
        still->setFillMode(fill);
    }
    if (YuvWidget* live = visibleLiveView()) {
        live->setMarkType(type);
        live->setFillMode(fill);
    }
}

void MainWindow::setPenWidth(int width)
{
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->setPenWidth(width);
    if (OpenGLWidget* still = visibleStillView())
        still->setPenWidth(width);
    if (YuvWidget* live = visibleLiveView())
        live->setPenWidth(width);
}

void MainWindow::setMarkColor(float r, float g, float b)
{
    // The alpha is the opacity command's and stays as it is.
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->setMarkColor(r, g, b);
    if (OpenGLWidget* still = visibleStillView())
        still->setMarkColor(r, g, b);
    if (YuvWidget* live = visibleLiveView()) {
        live->m_penColor.r = r;
        live->m_penColor.g = g;
        live->m_penColor.b = b;
    }
}

void MainWindow::setMarkOpacity(float a)
{
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->setMarkOpacity(a);
    if (OpenGLWidget* still = visibleStillView())
        still->setMarkOpacity(a);
    if (YuvWidget* live = visibleLiveView())
        live->m_penColor.a = a;
}

void MainWindow::setMouseMode()
{
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->showCurtain(0, 0);
    if (OpenGLWidget* still = visibleStillView())
        still->setMouseMode(true);
    if (YuvWidget* live = visibleLiveView())
        live->setMouseMode(true);
}

void MainWindow::setMarkMode()
{
    const int t = markType();
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->showCurtain(1, t);
    if (OpenGLWidget* still = visibleStillView()) {
        still->setMouseMode(false);
        still->setShapeType(t);
    }
    if (YuvWidget* live = visibleLiveView()) {
        live->setMouseMode(false);
        live->setMarkType(t);
    }
}

void MainWindow::setEraserMode()
{
    // 10 is the eraser's mark type.
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->showCurtain(2, 10);
    if (OpenGLWidget* still = visibleStillView()) {
        still->setMouseMode(false);
        still->setShapeType(10);
    }
    if (YuvWidget* live = visibleLiveView()) {
        live->setMouseMode(false);
        live->setMarkType(10);
    }
}

void MainWindow::rotateRight()
{
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->rotateRight();
    if (OpenGLWidget* still = visibleStillView())
        still->onRotate();
    if (YuvWidget* live = visibleLiveView())
        live->onRotate();
}

void MainWindow::undoMark()
{
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->undoMark();
    if (OpenGLWidget* still = visibleStillView())
        still->undoMark();
    if (YuvWidget* live = visibleLiveView())
        live->undoShape();
}

void MainWindow::clearMark()
{
    qDebug() << "MainWindow::clearMark()";
    if (visibleView() == ViewTarget::Compare)
        m_pCompareWidget->clearMarks();
    if (OpenGLWidget* still = visibleStillView())
        still->clearMarks();
    if (YuvWidget* live = visibleLiveView())
        live->clearShapes();
}

void MainWindow::clearAllMark()
{
    clearMark();
}

int MainWindow::markType() const
{
    return m_pMarkWidget ? m_pMarkWidget->markType() : 1;
}

int MainWindow::cameraCount()
{
    // Counting may number the cameras afresh: the window finds its own camera again, or learns
    // that it is gone.
    return readCameraList();
}

void MainWindow::setVisualizer(bool b)
{
    if (!m_pYuvWidget)
        return;
    m_pYuvWidget->m_hideVideo = b;
    // Repaint now: with a frozen picture or no camera no frame would do it.
    m_pYuvWidget->updatePicture();
}

void MainWindow::setGray(bool b)
{
    if (m_pYuvWidget)
        m_pYuvWidget->m_gray.store(b);
}

void MainWindow::setBackColor(QColor c)
{
    m_bkColor = c;
    if (m_pYuvWidget) {
        m_pYuvWidget->setBKColor(c);
        // The picker's colour shows at once, also on a frozen picture or without a camera.
        m_pYuvWidget->updatePicture();
    }
}

void MainWindow::fitView(bool)
{
    if (m_pYuvWidget)
        m_pYuvWidget->reset();
}

void MainWindow::zoomIn()
{
    if (m_pYuvWidget)
        m_pYuvWidget->zoomIn();
}

void MainWindow::zoomOut()
{
    if (m_pYuvWidget)
        m_pYuvWidget->zoomOut();
}

// ---- pages ----

void MainWindow::placePopup(QWidget* page, PopupPage kind, QPoint point)
{
    page->setGeometry(popupGeometry(kind, width(), height(), point, toolBarY(), page->minimumSizeHint()));
}

void MainWindow::showMenuWidget()
{
    if (!m_pMenuWidget)
        return;
    placePopup(m_pMenuWidget, PopupPage::Menu);
    m_pMenuWidget->show();
    m_pMenuWidget->raise();
}

void MainWindow::showSettingWidget(int x, int y)
{
    if (!m_pSettingWidget)
        return;
    placePopup(m_pSettingWidget, PopupPage::Settings, QPoint(x, y));
    // The camera list as it is now: cameras come and go while the page is closed.
    readCameraList();
    m_pSettingWidget->setCameraList(m_cameraNames, m_cameraOpen ? m_camIndex : -1);
    if (!m_cameraOpen)
        m_pSettingWidget->clearCameraChoice();
    m_pSettingWidget->show();
    m_pSettingWidget->raise();
}

void MainWindow::showDelayCapWidget()
{
    if (!m_pTimerWidget)
        return;
    placePopup(m_pTimerWidget, PopupPage::DelayCap);
    m_pTimerWidget->show();
    m_pTimerWidget->raise();
}

void MainWindow::showTimerCapWidget(int n)
{
    if (!m_pTimerCapWidget)
        return;
    placePopup(m_pTimerCapWidget, PopupPage::TimerCap);
    m_pTimerCapWidget->start(n);
    m_pTimerCapWidget->show();
    m_pTimerCapWidget->raise();
}

void MainWindow::showBBClrWidget(int x, int y)
{
    qDebug() << "MainWindow::showBBClrWidget";
    if (!m_pBBClrWidget)
        return;
    placePopup(m_pBBClrWidget, PopupPage::BBClr, QPoint(x, y));
    m_pBBClrWidget->show();
    m_pBBClrWidget->raise();
}

void MainWindow::showMarkWidget(int x, int y)
{
    if (!m_pMarkWidget)
        return;
    placePopup(m_pMarkWidget, PopupPage::Mark, QPoint(x, y));
    if (!m_pMarkWidget->isVisible())
        m_pMarkWidget->showPen(penOfVisibleView());
    m_pMarkWidget->setVisible(!m_pMarkWidget->isVisible());
    m_pMarkWidget->raise();
}

void MainWindow::showSliderButton(int x, int y)
{
    if (!m_pSliderButton)
        return;
    // A top-level window: the place worked out in the main window is taken to the screen, so the
    // control stays on its button on any screen and with any window position.
    QRect place = popupGeometry(PopupPage::Slider, width(), height(), QPoint(x, y), toolBarY());
    place.moveTopLeft(mapToGlobal(place.topLeft()));
    m_pSliderButton->setGeometry(place);
    m_pSliderButton->setVisible(!m_pSliderButton->isVisible());
}

void MainWindow::showClearLabel(int x, int y, QString text, bool show)
{
    if (!m_pClearLabel)
        return;
    if (!show) {
        m_pClearLabel->hide();
        return;
    }
    if (!text.isEmpty()) {
        m_pClearLabel->setText(text);
        m_pClearLabel->resize(clearLabelSize(text));
    }
    m_pClearLabel->move(clearLabelPosition(x, y, m_pClearLabel->size()));
    m_pClearLabel->show();
    m_pClearLabel->raise();
}

void MainWindow::showAboutWidget()
{
    if (!m_pAboutWidget)
        return;
    placePopup(m_pAboutWidget, PopupPage::About);
    m_pAboutWidget->show();
    m_pAboutWidget->raise();
}

void MainWindow::showFaultDetectWidget()
{
    if (!m_pFaultDetectWidget)
        return;
    placePopup(m_pFaultDetectWidget, PopupPage::FaultDetect);
    m_pFaultDetectWidget->reset();
    m_pFaultDetectWidget->show();
    m_pFaultDetectWidget->raise();
}

bool MainWindow::showVideoScanWidget()
{
    if (!m_pVideoScanWidget)
        return false;
    if (!m_pVideoScanWidget->isHidden()) {
        m_pVideoScanWidget->hide();
        return false;
    }
    m_pVideoScanWidget->show();
    return true;
}

void MainWindow::showTipText(QString text)
{
    if (!m_pTipLabel)
        return;
    m_pTipLabel->showText(text, tipLabelArea(width(), height()).size());
    m_pTipLabel->move(tipLabelPosition(width(), height(), m_pTipLabel->size()));
    m_pTipLabel->show();
    m_pTipLabel->raise();
}

void MainWindow::showGallery(bool show)
{
    if (!m_pGalleryWidget || !m_pPanelWidget)
        return;
    const QRect gallery = galleryGeometry(width(), toolBarY(), m_pPanelWidget->galleryWidth());
    m_pGalleryWidget->setGeometry(gallery);
    m_pGalleryWidget->setItemSize(gallery.width(), gallery.height());
    // The gallery's return button is the way back from a still picture: it goes with the gallery,
    // so the still picture goes too.
    if (!show)
        closeGallery();
    m_pGalleryWidget->setVisible(show);
    if (show)
        m_pGalleryWidget->raise();
}

void MainWindow::resizeGallery()
{
    if (!m_pGalleryWidget || !m_pPanelWidget)
        return;
    // Placed again as well as resized: a wider gallery left where it stood would reach past the
    // window's right edge, and its return button with it.
    const QRect gallery = galleryGeometry(width(), toolBarY(), m_pPanelWidget->galleryWidth());
    qDebug() << "resizeGallery gallery w = " << gallery.width();
    qDebug() << "         h = " << gallery.height();
    m_pGalleryWidget->setGeometry(gallery);
    m_pGalleryWidget->setItemSize(gallery.width(), gallery.height());
    // The compare cells keep clear of the gallery: they follow its new width.
    if (compareVisible())
        layoutCompareCells(width(), height());
}

void MainWindow::closeGallery()
{
    if (!m_pImageWindow || !m_pImageWindow->isVisible())
        return;
    m_pImageWindow->hide();
    if (m_pGalleryWidget)
        m_pGalleryWidget->setVisualizerVisible(false);
    if (m_pPanelWidget)
        m_pPanelWidget->setLiveButtonsVisible(true);
    showToolsOfVisibleView();
}

void MainWindow::hidePopups()
{
    if (m_pTimerWidget)
        m_pTimerWidget->hide();
    if (m_pMenuWidget)
        m_pMenuWidget->hide();
    if (m_pBBClrWidget)
        m_pBBClrWidget->hide();
    if (m_pAboutWidget)
        m_pAboutWidget->hide();
    if (m_pFaultDetectWidget)
        m_pFaultDetectWidget->hide();
    if (m_pSettingWidget)
        m_pSettingWidget->hide();
    if (m_pMarkWidget)
        m_pMarkWidget->hide();
    if (m_pClearLabel)
        m_pClearLabel->hide();
    if (m_pSliderButton)
        m_pSliderButton->hide();
}

void MainWindow::showCompareWidget(bool show)
{
    if (!m_pCompareWidget)
        return;
    const int W = width(), H = height();
    if (show) {
        m_pCompareWidget->setMarginX(
            compareMarginX(W, m_pPanelWidget ? m_pPanelWidget->galleryWidth() : 0));
        m_pCompareWidget->setMarginY(H / 10);
        m_pCompareWidget->setLayoutMode(2);
        m_pCompareWidget->relayout();
        if (m_pImageWindow && m_pImageWindow->isVisible() && m_pImageWidget) {
            m_pImageWindow->hide();
            if (m_pGalleryWidget)
                m_pGalleryWidget->setVisualizerVisible(false);
            putInCell(0, m_pImageWidget);
        } else if (m_pYuvWidget) {
            putInCell(0, m_pYuvWidget);
        }
        // The page opens in mouse mode: the overlay lets the pointer through to the cells.
        m_pCompareWidget->showCurtain(0, 0);
        if (m_pPanelWidget)
            m_pPanelWidget->setLiveButtonsVisible(false);
        // Made before the gallery, the pop-ups and the tool bar, the page shows beneath them.
        m_pCompareWidget->show();
        showToolsOfVisibleView();
        return;
    }

    if (m_pYuvWidget) {
        m_pYuvWidget->setParent(this);
        // Back to its place at the bottom, under every page.
        m_pYuvWidget->stackUnder(m_pCompareWidget);
        m_pYuvWidget->resize(W, H);
        m_pYuvWidget->move(0, 0);
        m_pYuvWidget->show();
        takeOutOfCompare(m_pYuvWidget);
    }
    if (m_pImageWidget && m_pImageWindow) {
        m_pImageWidget->setParent(m_pImageWindow);
        m_pImageWidget->resize(W, H);
        m_pImageWidget->move(0, 0);
        m_pImageWidget->show();
        m_pImageWindow->hide();
        if (m_pPanelWidget)
            m_pPanelWidget->setLiveButtonsVisible(true);
        takeOutOfCompare(m_pImageWidget);
    }
    if (m_pGalleryWidget)
        m_pGalleryWidget->setVisualizerVisible(false);
    if (m_pPanelWidget) {
        m_pPanelWidget->setGeometry(toolBarGeometry(W, H));
        m_pPanelWidget->show();
    }
    m_pCompareWidget->clearViews();
    forgetOverlayMarks();
    m_pCompareWidget->hide();
    showToolsOfVisibleView();
}

void MainWindow::putInCell(int i, QWidget* view)
{
    const QRect r = m_pCompareWidget->cellRect(i);
    view->setParent(m_pCompareWidget->cell(uint(i)));
    m_pCompareWidget->setView(uint(i), view);
    view->resize(r.width() - 6, r.height() - 6);
    view->move(3, 3);
    if (view == m_pYuvWidget)
        m_pYuvWidget->setMouseMode(true);
    else if (view == m_pImageWidget)
        m_pImageWidget->setMouseMode(true);
    linkedView(view)->m_sync = true;
    // Once: a view put into a cell again must not pass each change on twice.
    connect(view, SIGNAL(valueChanged(float,float,float,float)), m_pCompareWidget,
            SLOT(handleValueChanged(float,float,float,float)), Qt::UniqueConnection);
    // A new parent hides a widget.
    view->show();
}

void MainWindow::takeOutOfCompare(QWidget* view)
{
    linkedView(view)->m_sync = false;
    disconnect(view, SIGNAL(valueChanged(float,float,float,float)), m_pCompareWidget,
               SLOT(handleValueChanged(float,float,float,float)));
}

void MainWindow::showImageWidget(QString path)
{
    qDebug() << "MainWindow::showImageWidget path = " << path;
    if (!m_pImageWidget)
        return;
    if (!compareVisible()) {
        m_pImageWindow->show();
        if (m_pGalleryWidget)
            m_pGalleryWidget->setVisualizerVisible(true);
        if (m_pPanelWidget)
            m_pPanelWidget->setLiveButtonsVisible(false);
        m_pImageWidget->setMouseMode(true);
        showToolsOfVisibleView();
        // Marks and turns belong to the picture they were made on.
        m_pImageWidget->resetView();
        m_pImageWidget->showPicture(path);
        return;
    }
    showImageInCompare(path);
}

// ---- compare page ----

bool MainWindow::compareVisible() const
{
    return m_pCompareWidget && m_pCompareWidget->isVisible();
}

bool MainWindow::liveViewCovered() const
{
    if (compareVisible())
        return !m_pCompareWidget->isAncestorOf(m_pYuvWidget);
    return m_pImageWindow && m_pImageWindow->isVisible();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (m_pYuvWidget && (watched == m_pYuvWidget || watched == m_pCompareWidget || watched == m_pImageWindow))
            m_pYuvWidget->setCovered(liveViewCovered());
        // The live view put back under the compare page: the camera's sign goes over it again.
        if (watched == m_pYuvWidget && event->type() == QEvent::Show)
            placeCameraStatus();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showImageInCompare(const QString& path)
{
    m_pImageWindow->hide();
    if (m_pGalleryWidget)
        m_pGalleryWidget->setVisualizerVisible(false);
    const int m = m_pCompareWidget->layoutMode();
    const int c = m_pCompareWidget->viewCount();
    qDebug() << "count = " << m;
    qDebug() << "       idx = " << c;
    if (m > c) {
        if (!m_pCompareWidget->hasView(m_pImageWidget)) {
            putInCell(c, m_pImageWidget);
            // The overlay, not the view just placed, takes the next drag.
            showToolsOfVisibleView();
            qDebug() << "m_pImageWidget->setMouseMode(true);";
            m_pImageWidget->show();
            m_pImageWidget->resetView();
            m_pImageWidget->showPicture(path);
        } else {
            m_pCompareWidget->addItem(uint(c), path);
        }
        return;
    }
    if (m > 3)
        return;
    m_pCompareWidget->setLayoutMode(4);
    m_pCompareWidget->relayout();
    qDebug() << "count = " << m_pCompareWidget->layoutMode();
    m_pCompareWidget->addItem(uint(c), path);
}

// ---- camera control ----

void MainWindow::changeCamera(int i)
{
    // With no camera open any choice is a change, also the number the window kept.
    if (m_cameraOpen && i == m_camIndex)
        return;
    setVideoArrival(false);
    if (m_cameraOpen)
        m_camWrap.closeCamera(m_camIndex);
    m_camIndex = i;
    m_bMirror.store(false);
    if (m_pYuvWidget)
        m_pYuvWidget->m_gray.store(false);
    // The new camera opens at its own default, the high-speed stream that the page now shows.
    m_hMode = 1;
    if (m_pSettingWidget)
        m_pSettingWidget->resetAllOptions();
    const QStringList resolutions = openCameraSequence();
    m_resIndex = 0;
    m_pictureMode = true;
    if (m_pSettingWidget)
        m_pSettingWidget->setResolutionList(resolutions, 0);
    if (m_pYuvWidget)
        m_pYuvWidget->reset();
}

void MainWindow::changeResolution(int i)
{
    if (i == m_resIndex)
        return;
    m_resIndex = i;
    setVideoArrival(false);
    updateFrameSize();
    if (m_pYuvWidget)
        m_pYuvWidget->reset();
    // Without an open camera the number may name another camera; a camera that comes back
    // opens at the size chosen meanwhile.
    if (m_cameraOpen)
        m_camWrap.setResolution(m_camIndex, m_resIndex);
}

void MainWindow::setHMode(bool hd)
{
    reopenCamera(hd ? 0 : 1);
}

void MainWindow::reopenCamera(int colourSpace)
{
    if (colourSpace == m_hMode)
        return;
    // Without an open camera the page's choice waits for the next camera that opens.
    m_hMode = colourSpace;
    if (!m_cameraOpen)
        return;
    m_camWrap.closeCamera(m_camIndex);
    m_bMirror.store(false);
    if (m_pYuvWidget)
        m_pYuvWidget->m_gray.store(false);
    if (m_pSettingWidget)
        m_pSettingWidget->resetImageOptions();
    m_camWrap.setDefaultColorSpace(m_camIndex, colourSpace);
    // The size the user chose stays: the library is told it before the open rather than left to
    // remember its own, so the page, the window's index and the stream agree.
    if (m_resIndex >= m_camWrap.getResCount(m_camIndex))
        m_resIndex = 0;
    m_camWrap.setResolution(m_camIndex, m_resIndex);
    const QStringList resolutions = openCameraSequence();
    if (m_pSettingWidget)
        m_pSettingWidget->setResolutionList(resolutions, m_resIndex);
    // The page now shows picture mode; the camera keeps its own mode through a reopen, so it is
    // told.
    setMode(true);
    updateProcAmpRanges(VideoProcAmp_Current);
}

void MainWindow::setBrightness(int value)
{
    if (!m_cameraOpen)
        return;
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Brightness, value, 0);
}

void MainWindow::setContrast(int value)
{
    if (!m_cameraOpen)
        return;
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Contrast, value, 0);
}

void MainWindow::setDefault()
{
    if (!m_cameraOpen)
        return;
    const QPair<int, int> defaults = updateProcAmpRanges(VideoProcAmp_Default);
    // The camera takes the defaults the sliders now show, so the picture matches them at once.
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Brightness, defaults.first, 0);
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Contrast, defaults.second, 0);
}

void MainWindow::setMode(bool picture)
{
    m_pictureMode = picture;
    if (!m_cameraOpen)
        return;
    const int value = picture ? 0 : m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Mode, VideoProcAmp_Default);
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Mode, value, 0);
}

int MainWindow::getModeValue()
{
    return m_camWrap.getVideoProcAmp(m_camIndex, VideoProcAmp_Mode, VideoProcAmp_Current);
}

void MainWindow::setModeValue(int value)
{
    m_camWrap.setVideoProcAmp(m_camIndex, VideoProcAmp_Mode, value, 0);
}

void MainWindow::showCameraProperty()
{
    if (!m_cameraOpen)
        return;
    m_camWrap.showVideoProp(m_camIndex);
}

void MainWindow::autoFocus()
{
    if (!m_cameraOpen)
        return;
    int min = 0, max = 0, value = 0;
    bool flag = false;
    m_camWrap.getCameraProp(m_camIndex, &min, &max, &value, &flag, CameraControl_Focus);
    m_camWrap.setCameraProp(m_camIndex, value, CameraControl_Focus, false);
    // The camera focuses once while the flag is off; a timer keeps the window responsive meanwhile.
    const int camera = m_camIndex;
    QTimer::singleShot(800, this, [this, camera, value] {
        m_camWrap.setCameraProp(camera, value, CameraControl_Focus, true);
    });
}

// ---- screen recording and the save folder ----

void MainWindow::setRecord(bool start)
{
    if (!start) {
        if (m_pRecorder)
            m_pRecorder->stop();
        return;
    }
    if (!m_pRecorder) {
        m_pRecorder = new ScreenRecorder(this);
        connect(m_pRecorder, &ScreenRecorder::failed, this, &MainWindow::onRecordFailed);
    }
    m_pRecorder->start(m_savePath, m_micName);
}

void MainWindow::onRecordFailed(const QString& reason, const QString& message)
{
    qDebug() << "MainWindow::setRecord failed:" << reason;
    // The button offers to record again unless a refused start left a recording running.
    if (m_pPanelWidget && !(m_pRecorder && m_pRecorder->isRunning() && !m_pRecorder->isStopping()))
        m_pPanelWidget->setRecording(false);
    showTipText(message);
}

void MainWindow::setMicName(QString name)
{
    m_micName = name;
}

void MainWindow::setSavePath(QString path)
{
    m_savePath = path;
    // A folder the user chose is where they look for their pictures.
    m_fallbackSavePath.clear();
}

// ---- what the tool bar and the palette show ----

PanelMode MainWindow::toolModeOfVisibleView() const
{
    auto modeOf = [](bool mouse, int type) {
        return mouse ? PanelModeMouse : type == MarkType::Eraser ? PanelModeEraser : PanelModeMark;
    };
    switch (visibleView()) {
    case ViewTarget::Compare: {
        const MarkModel& overlay = m_pCompareWidget->overlay()->model();
        return modeOf(overlay.m_mousemode != 0, overlay.m_marktype);
    }
    case ViewTarget::Still:
        return modeOf(m_pImageWidget->model().m_mousemode != 0, m_pImageWidget->model().m_marktype);
    case ViewTarget::Live:
        return modeOf(m_pYuvWidget->mouseMode(), m_pYuvWidget->markType());
    case ViewTarget::None:
        break;
    }
    return PanelModeMouse;
}

MarkPen MainWindow::penOfVisibleView() const
{
    const ViewTarget target = visibleView();
    MarkPen pen;
    pen.type = m_drawingShape[int(target)];
    auto colourOf = [](float r, float g, float b, float a) {
        return QColor(qRound(r * 255), qRound(g * 255), qRound(b * 255), qRound(a * 255));
    };
    auto fromModel = [&](const MarkModel& model) {
        pen.fill = model.m_fill;
        pen.width = model.m_penwidth;
        pen.colour = colourOf(model.m_penColor.r, model.m_penColor.g, model.m_penColor.b, model.m_penColor.a);
    };
    switch (target) {
    case ViewTarget::Compare:
        fromModel(m_pCompareWidget->overlay()->model());
        break;
    case ViewTarget::Still:
        fromModel(m_pImageWidget->model());
        break;
    case ViewTarget::Live:
        pen.fill = m_pYuvWidget->fillMode();
        pen.width = m_pYuvWidget->penWidth();
        pen.colour = colourOf(m_pYuvWidget->m_penColor.r, m_pYuvWidget->m_penColor.g, m_pYuvWidget->m_penColor.b,
                              m_pYuvWidget->m_penColor.a);
        break;
    case ViewTarget::None:
        break;
    }
    return pen;
}

void MainWindow::showToolsOfVisibleView()
{
    // Each view keeps its own tool and pen: after a page switch the bar and the palette show
    // those of the view that now takes the pointer, so what they show is what a drag does.
    if (m_pPanelWidget)
        m_pPanelWidget->setMode(toolModeOfVisibleView());
    if (m_pMarkWidget)
        m_pMarkWidget->showPen(penOfVisibleView());
}

void MainWindow::forgetOverlayMarks()
{
    // The overlay's marks were drawn over the pictures of this visit, which leave their cells
    // now; the next visit places its own pictures, so the marks go with these. Its pen stays.
    if (!m_pCompareWidget)
        return;
    m_pCompareWidget->clearMarks();
    m_pCompareWidget->showCurtain(0, 0);
}

void MainWindow::keepSliderWithWindow()
{
    // The slide-to-clear control is a window of its own: it leaves with the minimised window
    // and comes back with it.
    if (!m_pSliderButton)
        return;
    if (windowState() & Qt::WindowMinimized) {
        if (m_pSliderButton->isVisible()) {
            m_sliderAwayWithWindow = true;
            m_pSliderButton->hide();
        }
    } else if (m_sliderAwayWithWindow) {
        m_sliderAwayWithWindow = false;
        m_pSliderButton->show();
    }
}

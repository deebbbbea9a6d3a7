#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "views/yuvwidget.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QResizeEvent>
#include <QSound>
#include <QStandardPaths>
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

    initUi();
    showFullScreen();
    connect(this, SIGNAL(saveImage(QImage)), this, SLOT(saveimage(QImage)));
    startCamera();
}

MainWindow::~MainWindow()
{
    // The camera goes first, so no frame can reach a view that is being destroyed.
    m_camWrap.closeCamera(m_camIndex);
    m_camWrap.freeBarcodeLib();
    m_camWrap.unload();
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

    m_pSound = new QSound(":/wav/capture.wav");

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = documents + "/Pivotrium";
    m_savePath = QDir().mkpath(folder) ? folder : documents;
}

void MainWindow::startCamera()
{
    m_camWrap.init(std::string());
    m_camWrap.init_camera();
    m_camWrap.loadBarcodeLib();

    m_camIndex = 0;
    const int count = m_camWrap.getCameraCount();
    qDebug() << "camera count = " << count;
    if (count > 0) {
        QStringList cameras;
        for (int i = 0; i < count; ++i)
            cameras << QString::fromUtf8(m_camWrap.getDevName(i).c_str());

        m_camWrap.openCamera(m_camIndex, 0);
        m_camWrap.setVideoCB(m_camIndex, &MainWindow::videoCallback);
        m_camWrap.setVideoArrivalCB(m_camIndex, &MainWindow::videoArrivalCallback);
        updateFrameSize();

        QStringList resolutions;
        for (int i = 0; i < m_camWrap.getResCount(m_camIndex); ++i)
            resolutions << QString("%1x%2").arg(m_camWrap.getResWidth(m_camIndex, i))
                               .arg(m_camWrap.getResHeight(m_camIndex, i));
    }

    QStringList microphones;
    for (int i = 0; i < m_camWrap.getMicrophoneCount(); ++i)
        microphones << QString::fromLocal8Bit(m_camWrap.getMicrophoneName(i).c_str());
}

void MainWindow::updateFrameSize()
{
    m_frameWidth = m_camWrap.getResWidth(m_camIndex, m_resIndex);
    m_frameHeight = m_camWrap.getResHeight(m_camIndex, m_resIndex);
}

bool MainWindow::exitApp()
{
    return close();
}

void MainWindow::resetParents()
{
    if (m_pYuvWidget)
        m_pYuvWidget->setParent(this);
}

void MainWindow::mousePressEvent(QMouseEvent*) {}

void MainWindow::mouseReleaseEvent(QMouseEvent*) {}

void MainWindow::mouseMoveEvent(QMouseEvent*) {}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    if (m_pCenterWidget)
        m_pCenterWidget->resize(w, h);
    if (m_pYuvWidget)
        m_pYuvWidget->resize(w, h);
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
    if (m_bLock.load() || !data || width <= 0 || height <= 0)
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

    if (m_bCapture.load()) {
        // The library reuses its buffer after the call: the picture gets its own copy.
        QImage img(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(img.scanLine(y), data + rowBytes * y, rowBytes);
        emit saveImage(img);
    }
}

void MainWindow::setVideoArrival(bool aar)
{
    qDebug() << "MainWindow::setVideoArrival aar = " << (aar ? "true" : "false");
    if (m_pYuvWidget)
        m_pYuvWidget->setVideoArrival(aar);
}

void MainWindow::capture(bool b)
{
    m_bCapture.store(b);
}

void MainWindow::setLock(bool b)
{
    m_bLock.store(b);
}

void MainWindow::setMirror(bool b)
{
    m_bMirror.store(b);
}

void MainWindow::saveimage(QImage img)
{
    // Frames that came while the first one was on its way: the request is already served.
    bool pending = true;
    if (!m_bCapture.compare_exchange_strong(pending, false))
        return;
    const int angle = m_pYuvWidget ? 360 - int(m_pYuvWidget->transform().angle) : 360;
    doSaveImage(img.mirrored(false, true), angle);
}

void MainWindow::doSaveImage(QImage img, int angle)
{
    qDebug() << "MainWindow::doSaveImage";
    if (m_pSound)
        m_pSound->play();

    const QImage picture = angle % 360 != 0
        ? img.transformed(QTransform().rotate(angle), Qt::FastTransformation)
        : img;

    const QString name = QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    const QString path = uniqueImagePath(m_savePath, name);
    qDebug() << "save path = " << path;

    QImageWriter writer(path);
    if (!writer.write(picture)) {
        qDebug() << "MainWindow::doSaveImage failed to write" << path << ":" << writer.errorString();
        return;
    }
}

void MainWindow::saveScreen()
{
    if (m_pYuvWidget)
        doSaveImage(m_pYuvWidget->grab().toImage(), 0);
}

QString uniqueImagePath(const QString& folder, const QString& name)
{
    QString path = folder + "/" + name + ".jpg";
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + "/" + name + "-" + QString::number(n) + ".jpg";
    return path;
}

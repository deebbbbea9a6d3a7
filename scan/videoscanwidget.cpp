/*
 * Draws the scan overlay and reads barcodes from live frames. The camera's frame thread calls
 * scanFrame, which makes a grey copy and reads it at once with the camera wrapper. The first
 * non-empty text sets m_resultRead and is posted to the GUI thread, where showResult hides the
 * overlay, opens links and shows the message. showEvent re-arms the flag and starts the scan-line
 * timer; hideEvent stops it.
 */
#include "videoscanwidget.h"
#include "ui_videoscanwidget.h"

#include "commands/commands.h"
#include "camera/ccamwrap.h"
#include "grayframe.h"
#include "scanlinks.h"
#include "zxingthread.h"

#include <QDebug>
#include <QDesktopServices>
#include <QPainter>
#include <QPen>

namespace {

// Side of the scan window, in pixels.
const int kWindow = 360;
// Step of the scan line and its first offset below the window's top.
const int kStep = 5;

} // namespace

// Integer division centres the window: 1000 x 600 gives left 320, top 120, right 680, bottom 480,
// and an odd width of 1001 still gives 320 and 680, so the width stays 360.
ScanWindow scanWindowOf(int W, int H)
{
    return {(W - kWindow) / 2, (H - kWindow) / 2, (W + kWindow) / 2, (H + kWindow) / 2};
}

VideoScanWidget::VideoScanWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::VideoScanWidget), m_readThread(nullptr)
{
    ui->setupUi(this);
    initScanLine();
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(scanGradualSlot()));
    // Runs only while the overlay is shown, so a hidden overlay never wakes the program.
    m_timer.setInterval(60);
}

VideoScanWidget::~VideoScanWidget()
{
    if (m_pZXingThread)
        m_pZXingThread->stop();
    delete ui;
}

void VideoScanWidget::initScanLine()
{
    const ScanWindow win = scanWindowOf(width(), height());
    // The scan line starts at the window's bottom edge, one window wide and 6 pixels tall;
    // scanGradualSlot moves it from then on.
    ui->label->setGeometry(win.left, win.bottom, kWindow, 6);

    // Twice the label's width; only the left half shows.
    QImage image(720, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green(105, 164, 53);
    painter.setPen(QPen(green, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(green);
    painter.drawEllipse(QRect(QPoint(0, 0), QPoint(ui->label->width() - 1, 4)));
    painter.end();
    ui->label->setPixmap(QPixmap::fromImage(image));
}

void VideoScanWidget::setCamWrap(CCamWrap* camWrap)
{
    m_camWrap.store(camWrap);
    m_readThread.setCamWrap(camWrap);
}

void VideoScanWidget::scanFrame(unsigned char* data, int width, int height)
{
    // Checked first, so frames that arrive after a result cost no conversion until the overlay is
    // shown again.
    if (m_resultRead.load())
        return;
    CCamWrap* cam = m_camWrap.load();
    if (!cam)
        return;
    QString text;
    {
        GrayFrame grey;
        grey.fromBgr(data, width, height);
        if (!grey.data())
            return;
        text = QString::fromLocal8Bit(cam->readBarcodeEx(grey.data(), grey.width(), grey.height()).c_str());
    }
    // exchange lets only the first thread to swap in true go on, even if two frames read text at
    // once; the others drop their text.
    if (text.isEmpty() || m_resultRead.exchange(true))
        return;
    // showResult touches widgets, so it is queued to the widget's thread; the text is captured by
    // value because the locals here end with this call.
    QMetaObject::invokeMethod(this, [this, text] { showResult(text); }, Qt::QueuedConnection);
}

void VideoScanWidget::showResult(const QString& text)
{
    hide();
    qDebug() << "text = " << text;
    const QList<QUrl> links = scanLinks(text);
    // Five link lines open only the first three.
    for (int i = 0; i < links.size() && i < kMaxScanLinks; ++i)
        QDesktopServices::openUrl(links.at(i));
    if (MainCommands* commands = commandsOf(this))
        commands->showTipText(resultMessage(text, links.size()));
}

QString VideoScanWidget::resultMessage(const QString& text, int links)
{
    QString message = QStringLiteral("条码识别结果:\n");
    // Said before the text: a long text is cut at its end.
    if (links > kMaxScanLinks)
        message += QString::fromUtf8("只打开了前 %1 个链接，另有 %2 个未打开\n").arg(kMaxScanLinks).arg(links - kMaxScanLinks);
    return message + text;
}

void VideoScanWidget::scanGradualSlot()
{
    const ScanWindow win = scanWindowOf(width(), height());
    ui->label->move(win.left, win.top + m_offset);
    m_offset += kStep;
    // For a 500-high overlay the window spans 70 to 430: the line steps from 75 down to 425, then
    // the offset wraps back to 5.
    if (win.top + m_offset >= win.bottom)
        m_offset = kStep;
}

void VideoScanWidget::receiveResult(QString, QString text, int)
{
    qDebug() << "二维码识别结果: " << text;
}

void VideoScanWidget::receiveResult(QString text)
{
    qDebug() << "二维码识别结果: " << text;
}

void VideoScanWidget::receiveImage(QImage image)
{
    if (!m_pZXingThread)
        return;
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    m_pZXingThread->append(QString(), image);
}

void VideoScanWidget::paintEvent(QPaintEvent*)
{
    const int W = width();
    const ScanWindow win = scanWindowOf(W, height());
    const int L = win.left, T = win.top, R = win.right, B = win.bottom;

    QPainter painter(this);
    painter.setPen(QPen(QColor(127, 194, 65), 6.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Two short strokes per corner, each 5 pixels along an edge, drawn with a 6-pixel pen.
    const QLineF corners[8] = {{QPointF(L, T), QPointF(L + 5, T)}, {QPointF(L, T), QPointF(L, T + 5)},
                               {QPointF(R, T), QPointF(R - 5, T)}, {QPointF(R, T), QPointF(R, T + 5)},
                               {QPointF(L, B), QPointF(L + 5, B)}, {QPointF(L, B), QPointF(L, B - 5)},
                               {QPointF(R, B), QPointF(R - 5, B)}, {QPointF(R, B), QPointF(R, B - 5)}};
    painter.drawLines(corners, 8);

    // The surround is dimmed; the window itself stays clear.
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    const QColor dim(0, 0, 0, 100);
    painter.fillRect(QRect(QPoint(5, 5), QPoint(W + 4, T - 1)), dim);
    painter.fillRect(QRect(QPoint(5, T), QPoint(L - 1, T + 359)), dim);
    painter.fillRect(QRect(QPoint(R, T), QPoint(R + L - 1, T + 359)), dim);
    painter.fillRect(QRect(QPoint(5, B), QPoint(W + 4, 2 * B - 1)), dim);
}

void VideoScanWidget::showEvent(QShowEvent* event)
{
    m_resultRead.store(false);
    m_scanning.store(true);
    m_timer.start();
    QWidget::showEvent(event);
}

void VideoScanWidget::hideEvent(QHideEvent* event)
{
    m_scanning.store(false);
    m_timer.stop();
    QWidget::hideEvent(event);
}

// Adding many pictures from disk to a shown gallery at once, as 添加本地文件 does with every file
// of a folder: the time until the window answers again (a timer posted before the add fires), the
// longest stall of a 10 ms timer until the last thumbnail is in, and that whole time. "ours" is
// QGalleryWidget::addImages; "old" is the earlier one-row-at-a-time addImage, copied below, on a
// list set up the same way. Plain timing main; needs an X display. Compare the rows of one run.
//
//   bench_galleryadd ours|old N [runs]

#include "pages/customerqlabel.h"
#include "pages/qgallerywidget.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The earlier addImage: one insertion, one row widget and one scroll per picture.
void oldAddImage(QListWidget* list, const QString& path)
{
    const QSize box = QGalleryWidget::thumbnailBox(300);
    auto* item = new QListWidgetItem;
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout;
    auto* label = new CustomerQlabel;
    auto* check = new QCheckBox(label);
    layout->setMargin(2);
    layout->setSpacing(5);
    container->setLayout(layout);
    layout->addWidget(label);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QString::fromUtf8("读取中…"));
    pictureloader::readAsync(path, box, pictureloader::Use::Thumbnail, label,
                             [label](const pictureloader::Picture& picture) {
                                 if (picture.status == pictureloader::Picture::Read)
                                     label->setPixmap(QPixmap::fromImage(picture.image));
                             });
    check->setStyleSheet("QCheckBox::indicator { width: 30px; height: 30px; }");
    check->setFixedHeight(200);
    item->setSizeHint(box);
    list->insertItem(list->count(), item);
    list->setItemWidget(item, container);
    list->scrollToBottom();
}

void waitExposed(QWidget* w)
{
    w->show();
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QApplication::processEvents();
}

struct Run {
    double answerMs = 0;
    double longestStallMs = 0;
    double allInMs = 0;
};

Run measure(QWidget* shown, const std::function<void()>& add)
{
    waitExposed(shown);
    Run run;
    QElapsedTimer timer;
    bool answered = false;
    // Posted before the add: it fires at the first turn of the event loop after it.
    QTimer::singleShot(0, [&] {
        run.answerMs = double(timer.nsecsElapsed()) / 1e6;
        answered = true;
    });
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        run.longestStallMs = std::max(run.longestStallMs, double(now - lastTick) / 1e6);
        lastTick = now;
    });
    timer.start();
    ticker.start();
    add();
    while (!answered || pictureloader::pendingReads() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.allInMs = double(timer.nsecsElapsed()) / 1e6;
    // The first stall is the add itself, measured from the timer's start.
    run.longestStallMs = std::max(run.longestStallMs, run.answerMs);
    return run;
}

QString stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return QString("%1 / %2 / %3").arg(v.front(), 0, 'f', 0).arg(v[v.size() / 2], 0, 'f', 0).arg(v.back(), 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_galleryadd ours|old N [runs]\n");
        return 2;
    }
    const QString mode = argv[1];
    const int count = QString(argv[2]).toInt();
    const int runs = argc > 3 ? QString(argv[3]).toInt() : 3;

    // A folder of small distinct photos, as a user's folder: the list, not the decoding, is timed.
    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const QString first = dir.filePath("p00000.png");
    picture.save(first);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QString("p%1.png").arg(i, 5, 10, QChar('0')));
        if (i > 0)
            QFile::copy(first, path);
        files << path;
    }

    std::vector<double> answer, stall, allIn;
    for (int r = 0; r < runs; ++r) {
        Run run;
        if (mode == "old") {
            QListWidget list;
            list.setViewMode(QListView::IconMode);
            list.setIconSize(QSize(220, 220));
            list.setSpacing(0);
            list.setResizeMode(QListView::Adjust);
            list.setMovement(QListView::Static);
            list.setSelectionMode(QAbstractItemView::ContiguousSelection);
            list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list.resize(300, 900);
            run = measure(&list, [&] {
                for (const QString& f : files)
                    oldAddImage(&list, f);
            });
        } else {
            QGalleryWidget gallery;
            gallery.resize(300, 900);
            run = measure(&gallery, [&] { gallery.addImages(files); });
        }
        answer.push_back(run.answerMs);
        stall.push_back(run.longestStallMs);
        allIn.push_back(run.allInMs);
    }
    std::printf("%-4s %6d files, ms min / median / max of %d: answers after %s, longest stall %s, all thumbnails in %s\n",
                qPrintable(mode), count, runs, qPrintable(stats(answer)), qPrintable(stats(stall)),
                qPrintable(stats(allIn)));
    return 0;
}

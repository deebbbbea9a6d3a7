// Adding many pictures from disk to a shown gallery at once, as 添加本地文件 does with every file
// of a folder: the time until the window answers again (a timer posted before the add fires), the
// longest stall of a 10 ms timer until the last thumbnail is in, and that whole time. "ours" is
// QGalleryWidget::addImages; "old" is the earlier one-row-at-a-time addImage, copied below, on a
// list set up the same way.
// "after M N" adds N pictures to a gallery that already holds M, and "wheel ROWS STEPS" turns the
// mouse wheel STEPS times over a gallery of ROWS rows, each timing the step until its rows are
// painted; both run QGalleryWidget ("ours") and the placement it had before ("holders", copied
// below) side by side, in turns.
// Plain timing main; needs an X display. Compare the rows of one run.
//
//   bench_galleryadd ours|old N [runs]
//   bench_galleryadd after M N [runs]
//   bench_galleryadd wheel ROWS STEPS [runs]

#include "pages/customerqlabel.h"
#include "pages/qgallerywidget.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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

// The gallery's placement before: all rows go in with one insertion and only the rows in and
// near the view hold their widgets, each row's widgets set as the list's item widget in a holder
// made in the list. Every item widget set makes the list lay all its items out again, so a wheel
// turn that brings rows in costs in proportion to the rows. Copied from QGalleryWidget as it was.
class HolderGallery : public QWidget {
public:
    HolderGallery()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_list = new QListWidget(this);
        layout->addWidget(m_list);
        m_list->setViewMode(QListView::IconMode);
        m_list->setIconSize(QSize(220, 220));
        m_list->setSpacing(0);
        m_list->setResizeMode(QListView::Adjust);
        m_list->setMovement(QListView::Static);
        m_list->setSelectionMode(QAbstractItemView::ContiguousSelection);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const QString boxSheet = "QCheckBox::indicator { width: 30px; height: 30px; }";
        m_list->viewport()->setStyleSheet(boxSheet);
        m_store = new QWidget(this);
        m_store->hide();
        m_store->setStyleSheet(boxSheet);
        m_list->viewport()->installEventFilter(this);
        connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &HolderGallery::placeRows);
    }
    ~HolderGallery() override
    {
        m_list->viewport()->removeEventFilter(this);
        disconnect(m_list->verticalScrollBar(), nullptr, this, nullptr);
    }

    QListWidget* list() const { return m_list; }

    void addImages(const QStringList& paths)
    {
        const QSize box = QGalleryWidget::thumbnailBox(300);
        const int first = m_list->count();
        QStringList noTexts;
        for (int i = 0; i < paths.size(); ++i)
            noTexts.append(QString());
        m_list->addItems(noTexts);
        for (int i = 0; i < paths.size(); ++i) {
            m_list->item(first + i)->setSizeHint(box);
            makeRow(paths.at(i), box);
        }
        m_list->doItemsLayout();
        m_list->scrollToBottom();
        placeRows();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            && !m_placeQueued) {
            m_placeQueued = true;
            QMetaObject::invokeMethod(this, &HolderGallery::placeRows, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void makeRow(const QString& path, QSize box)
    {
        auto* container = new QWidget(m_store);
        auto* layout = new QHBoxLayout;
        auto* label = new CustomerQlabel;
        auto* check = new QCheckBox(label);
        layout->setMargin(2);
        layout->setSpacing(5);
        container->setLayout(layout);
        layout->addWidget(label);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8("读取中…"));
        pictureloader::readAsync(path, box, pictureloader::Use::Thumbnail, label,
                                 [label](const pictureloader::Picture& picture) {
                                     if (picture.status == pictureloader::Picture::Read)
                                         label->setPixmap(QPixmap::fromImage(picture.image));
                                 });
        check->setFixedHeight(200);
        m_rows.append(container);
    }

    void placeRows()
    {
        m_placeQueued = false;
        const int count = m_list->count();
        if (count == 0)
            return;
        const int height = m_list->viewport()->height();
        auto firstBelow = [&](auto below) {
            int lo = 0, hi = count;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (below(m_list->visualRect(m_list->model()->index(mid, 0))))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        const int top = firstBelow([](const QRect& r) { return r.bottom() >= 0; });
        const int end = firstBelow([height](const QRect& r) { return r.top() >= height; });
        const int from = qMax(0, top - 1);
        const int to = qMin(count, end + 1);
        const QList<int> placed = m_placed.values();
        for (const int row : placed)
            if (row < from || row >= to) {
                m_placed.remove(row);
                m_rows.at(row)->setParent(m_store);
                m_list->removeItemWidget(m_list->item(row));
            }
        for (int row = from; row < to; ++row) {
            if (m_placed.contains(row))
                continue;
            auto* holder = new QWidget(m_list->viewport());
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_rows.at(row));
            m_rows.at(row)->show();
            m_list->setItemWidget(m_list->item(row), holder);
            m_placed.insert(row);
        }
    }

    QListWidget* m_list = nullptr;
    QWidget* m_store = nullptr;
    QList<QWidget*> m_rows;
    QSet<int> m_placed;
    bool m_placeQueued = false;
};

// One gallery to time, whichever placement it has.
struct Subject {
    std::unique_ptr<QWidget> widget;
    QListWidget* list = nullptr;
    std::function<void(const QStringList&)> add;
};

Subject makeSubject(bool ours)
{
    Subject subject;
    if (ours) {
        auto* gallery = new QGalleryWidget;
        subject.widget.reset(gallery);
        subject.list = gallery->findChild<QListWidget*>("listWidget");
        subject.add = [gallery](const QStringList& paths) { gallery->addImages(paths); };
    } else {
        auto* gallery = new HolderGallery;
        subject.widget.reset(gallery);
        subject.list = gallery->list();
        subject.add = [gallery](const QStringList& paths) { gallery->addImages(paths); };
    }
    subject.widget->resize(300, 900);
    return subject;
}

void waitForThumbnails()
{
    while (pictureloader::pendingReads() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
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

QString stats(std::vector<double> v, int decimals = 0)
{
    std::sort(v.begin(), v.end());
    return QString("%1 / %2 / %3")
        .arg(v.front(), 0, 'f', decimals)
        .arg(v[v.size() / 2], 0, 'f', decimals)
        .arg(v.back(), 0, 'f', decimals);
}

} // namespace

// A folder of small distinct photos, as a user's folder: the list, not the decoding, is timed.
QStringList writeFiles(const QTemporaryDir& dir, const QString& prefix, int count)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const QString first = dir.filePath(prefix + "00000.png");
    picture.save(first);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(prefix + QString("%1.png").arg(i, 5, 10, QChar('0')));
        if (i > 0)
            QFile::copy(first, path);
        files << path;
    }
    return files;
}

// Each of steps wheel turns over the list, from where it stands (the bottom) up to the top and
// back, timed until the turn's rows are placed and painted.
std::vector<double> wheelSteps(QListWidget* list, int steps)
{
    QWidget* viewport = list->viewport();
    const QPointF at(viewport->width() / 2, viewport->height() / 2);
    int direction = 1;
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < steps; ++i) {
        QScrollBar* bar = list->verticalScrollBar();
        if (bar->value() == bar->minimum())
            direction = -1;
        else if (bar->value() == bar->maximum())
            direction = 1;
        QWheelEvent wheel(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * direction), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        timer.start();
        QApplication::sendEvent(viewport, &wheel);
        QApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? argv[1] : QString();
    const bool twoCounts = mode == "after" || mode == "wheel";
    if (argc < (twoCounts ? 4 : 3) || !(twoCounts || mode == "ours" || mode == "old")) {
        std::fprintf(stderr, "usage: bench_galleryadd ours|old N [runs]\n"
                             "       bench_galleryadd after M N [runs]\n"
                             "       bench_galleryadd wheel ROWS STEPS [runs]\n");
        return 2;
    }
    const int count = QString(argv[2]).toInt();
    const int second = twoCounts ? QString(argv[3]).toInt() : 0;
    const int runsAt = twoCounts ? 4 : 3;
    const int runs = argc > runsAt ? QString(argv[runsAt]).toInt() : 3;

    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, "p", count);

    if (mode == "after") {
        const QStringList more = writeFiles(dir, "q", second);
        std::vector<double> answer[2], stall[2], allIn[2];
        // In turns, so both placements meet the same load.
        for (int r = 0; r < runs; ++r)
            for (int way = 0; way < 2; ++way) {
                Subject subject = makeSubject(way == 0);
                waitExposed(subject.widget.get());
                subject.add(files);
                waitForThumbnails();
                const Run run = measure(subject.widget.get(), [&] { subject.add(more); });
                answer[way].push_back(run.answerMs);
                stall[way].push_back(run.longestStallMs);
                allIn[way].push_back(run.allInMs);
            }
        for (int way = 0; way < 2; ++way)
            std::printf("%-7s %6d files after %6d, ms min / median / max of %d: answers after %s, longest stall %s, "
                        "all thumbnails in %s\n",
                        way == 0 ? "ours" : "holders", second, count, runs, qPrintable(stats(answer[way])),
                        qPrintable(stats(stall[way])), qPrintable(stats(allIn[way])));
        return 0;
    }

    if (mode == "wheel") {
        std::vector<double> step[2], total[2];
        for (int r = 0; r < runs; ++r)
            for (int way = 0; way < 2; ++way) {
                Subject subject = makeSubject(way == 0);
                waitExposed(subject.widget.get());
                subject.add(files);
                waitForThumbnails();
                const std::vector<double> times = wheelSteps(subject.list, second);
                step[way].insert(step[way].end(), times.begin(), times.end());
                double sum = 0;
                for (const double t : times)
                    sum += t;
                total[way].push_back(sum);
            }
        for (int way = 0; way < 2; ++way)
            std::printf("%-7s %6d rows, %d wheel steps: ms a step min / median / max %s, all steps of a run %s "
                        "(min / median / max of %d)\n",
                        way == 0 ? "ours" : "holders", count, second, qPrintable(stats(step[way], 2)),
                        qPrintable(stats(total[way])), runs);
        return 0;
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

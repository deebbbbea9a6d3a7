#include "qgallerywidget.h"
#include "ui_qgallerywidget.h"

#include "customerqlabel.h"

#include "commands/commands.h"
#include "views/pictureloader.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStyle>

QGalleryWidget::QGalleryWidget(QWidget* parent) : QWidget(parent), ui(new Ui::QGalleryWidget)
{
    ui->setupUi(this);
    ui->pushButtonVisualizer->hide();
    ui->listWidget->setViewMode(QListView::IconMode);
    ui->listWidget->setIconSize(QSize(220, 220));
    ui->listWidget->setSpacing(0);
    ui->listWidget->setResizeMode(QListView::Adjust);
    ui->listWidget->setMovement(QListView::Static);
    ui->listWidget->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // One column: nothing to scroll to sideways.
    ui->listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The check boxes' indicator size: one sheet where the rows are (in the list or stored), not
    // one parsed again for each box.
    const QString boxSheet = "QCheckBox::indicator { width: 30px; height: 30px; }";
    ui->listWidget->viewport()->setStyleSheet(boxSheet);
    m_store = new QWidget(this);
    m_store->hide();
    m_store->setStyleSheet(boxSheet);
    ui->listWidget->viewport()->installEventFilter(this);
    // At once: the rows scrolled into view are painted in this same turn.
    connect(ui->listWidget->verticalScrollBar(), &QScrollBar::valueChanged, this, &QGalleryWidget::placeRows);
    connect(ui->pushButtonAddLocal, SIGNAL(clicked()), this, SLOT(onAddLocal()));
}

QGalleryWidget::~QGalleryWidget()
{
    // The list goes after this object's own members: it must not call back into them.
    ui->listWidget->viewport()->removeEventFilter(this);
    disconnect(ui->listWidget->verticalScrollBar(), nullptr, this, nullptr);
    delete ui;
}

QSize QGalleryWidget::thumbnailBox(int itemWidth)
{
    const int w = itemWidth - 4;
    return QSize(w, int(w * 0.8));
}

void QGalleryWidget::addImage(const QString& path)
{
    addImages(QStringList{path});
}

QWidget* QGalleryWidget::makeRow(const QString& path, QSize box)
{
    auto* container = new QWidget(m_store);
    auto* layout = new QHBoxLayout;
    auto* label = new CustomerQlabel;
    auto* box_ = new QCheckBox(label);
    layout->setMargin(2);
    layout->setSpacing(5);
    container->setLayout(layout);
    layout->addWidget(label);

    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    // Read off the GUI thread, straight to the thumbnail's size: a 12-megapixel photo never sits
    // in memory whole, and no file can freeze the window. The row is there at once.
    label->setText(QString::fromUtf8("读取中…"));
    pictureloader::readAsync(path, box, pictureloader::Use::Thumbnail, label,
                             [label](const pictureloader::Picture& picture) {
                                 if (picture.status == pictureloader::Picture::Read)
                                     label->setPixmap(QPixmap::fromImage(picture.image));
                                 else
                                     label->setText(pictureloader::failureText(picture, true));
                             });
    box_->setFixedHeight(200);

    m_checkBoxes.append(box_);
    m_paths.append(path);
    m_labels.append(label);
    m_rows.append(container);
    connect(box_, SIGNAL(stateChanged(int)), this, SLOT(anyStateChanged(int)));
    connect(label, SIGNAL(clicked()), this, SLOT(onImageClick()));
    return container;
}

void QGalleryWidget::addImages(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const QSize box = thumbnailBox(m_itemWidth);
    qDebug() << "ui->listWidget->width() = " << ui->listWidget->width();
    QListWidget* list = ui->listWidget;
    // All rows go in with one insertion, and only those that come into view get their widgets
    // in the list: inserted one by one, each row would lay out every row widget already there
    // again (the time would grow with the square of the number of rows).
    const int first = list->count();
    // The list may lay itself out and scroll while the rows go in, before they have their
    // widgets: they are placed once all are there.
    m_adding = true;
    QStringList noTexts;
    noTexts.reserve(paths.size());
    for (int i = 0; i < paths.size(); ++i)
        noTexts.append(QString());
    list->addItems(noTexts);
    for (int i = 0; i < paths.size(); ++i) {
        list->item(first + i)->setSizeHint(box);
        makeRow(paths.at(i), box);
    }
    // Laid out once all have their size: a layout made at the insertion, before, would put the
    // new rows all at one spot, and every one of them would seem in view.
    list->doItemsLayout();
    list->scrollToBottom();
    m_adding = false;
    placeRows();
}

void QGalleryWidget::placeRowsSoon()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QMetaObject::invokeMethod(this, &QGalleryWidget::placeRows, Qt::QueuedConnection);
}

void QGalleryWidget::placeRows()
{
    m_placeQueued = false;
    if (m_adding)
        return;
    QListWidget* list = ui->listWidget;
    const int count = list->count();
    if (count == 0)
        return;
    // Rows lie top to bottom in their order: the first and last in view by halving.
    const int height = list->viewport()->height();
    auto firstBelow = [&](auto below) {
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (below(list->visualRect(list->model()->index(mid, 0))))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int top = firstBelow([](const QRect& r) { return r.bottom() >= 0; });
    const int end = firstBelow([height](const QRect& r) { return r.top() >= height; });
    // A row more on each side: a small scroll finds its rows laid out already.
    const int from = qMax(0, top - 1);
    const int to = qMin(count, end + 1);
    const QList<int> placed = m_placed.values();
    for (const int row : placed)
        if (row < from || row >= to)
            takeRowOut(row);
    // The row's widgets lie over its item, placed here rather than as the list's item widgets:
    // each item widget set makes the list lay all its items out again, so a wheel turn would cost
    // in proportion to the rows. The viewport scrolls them with the items; a layout of the list
    // (a resize, rows added) moves its items, so every row in view is placed again each time.
    for (int row = from; row < to; ++row) {
        QWidget* widgets = m_rows.at(row);
        if (!m_placed.contains(row)) {
            // Within the window: moved to another one, Qt would walk the window's whole focus
            // chain (every stored row's widgets) for each row placed.
            widgets->setParent(list->viewport());
            m_placed.insert(row);
        }
        widgets->setGeometry(list->visualRect(list->model()->index(row, 0)));
        widgets->show();
    }
}

void QGalleryWidget::takeRowOut(int row)
{
    m_placed.remove(row);
    m_rows.at(row)->hide();
    m_rows.at(row)->setParent(m_store);
}

bool QGalleryWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->listWidget->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeRowsSoon();
    return QWidget::eventFilter(watched, event);
}

void QGalleryWidget::setItemSize(int width, int height)
{
    // Rows as wide as the gallery stop fitting once enough pictures bring the vertical scroll bar:
    // the list then scrolls sideways too. Rows leave room for the list's frame and that bar.
    const int room = 2 * ui->listWidget->frameWidth()
        + ui->listWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->listWidget);
    m_itemWidth = width - room;
    m_itemHeight = height;
}

void QGalleryWidget::setVisualizerVisible(bool visible)
{
    ui->pushButtonVisualizer->setVisible(visible);
}

void QGalleryWidget::onImageClick()
{
    const int i = m_labels.indexOf(static_cast<CustomerQlabel*>(sender()));
    if (i < 0)
        return;
    QCheckBox* box = m_checkBoxes.at(i);
    if (box->checkState() == Qt::Unchecked)
        box->setCheckState(Qt::Checked);
    else if (box->checkState() == Qt::Checked)
        box->setCheckState(Qt::Unchecked);
    if (MainCommands* commands = commandsOf(this))
        commands->showImageWidget(m_paths.at(i));
}

void QGalleryWidget::anyStateChanged(int state)
{
    qDebug() << "check box index = " << state;
    auto* box = qobject_cast<QCheckBox*>(sender());
    const int n = int(std::count_if(m_checkBoxes.cbegin(), m_checkBoxes.cend(),
                                    [](const QCheckBox* b) { return b->isChecked(); }));
    if (n > 4 && box) {
        qDebug() << "checked count = " << n;
        // Quietly: the fifth box was never selected, so unchecking it must remove nothing (with
        // the same file in two rows it would otherwise take the other row's entry away).
        const QSignalBlocker quiet(box);
        box->setCheckState(Qt::Unchecked);
        return;
    }
    const int i = m_checkBoxes.indexOf(box);
    if (i < 0)
        return;
    switch (box->checkState()) {
    case Qt::Checked:
        m_lsSel.append(m_paths.at(i));
        break;
    case Qt::Unchecked:
        qDebug() << "before delete m_lsSel size = " << m_lsSel.size();
        if (m_lsSel.removeOne(m_paths.at(i)))
            qDebug() << "after delete m_lsSel size = " << m_lsSel.size();
        break;
    default:
        break;
    }
}

void QGalleryWidget::onAddLocal()
{
    qDebug() << "QGalleryWidget::onAddLocal()";
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A home without that folder: the dialog would offer the folder's name as a file to open.
    if (!QFileInfo(dir).isDir())
        dir = QDir::homePath();
    qDebug() << "QGalleryWidget::onAddLocal() 2  << desktop_path = " << dir;
    const QStringList files
        = QFileDialog::getOpenFileNames(this, tr("文件对话框"), dir, tr("图片文件(*png *jpg *jpeg *bmp);;"));
    qDebug() << "QGalleryWidget::onAddLocal() 3";
    addImages(files);
}

void QGalleryWidget::on_pushButtonVisualizer_clicked(bool)
{
    if (MainCommands* commands = commandsOf(this))
        commands->closeGallery();
}

void QGalleryWidget::onGallery() {}

void QGalleryWidget::onExhibition() {}

void QGalleryWidget::onCompare() {}

void QGalleryWidget::resizeEvent(QResizeEvent* event)
{
    qDebug() << "QGalleryWidget::resizeEvent ui->listWidget->width() = " << ui->listWidget->width();
    qDebug() << "      size = " << size();
    QWidget::resizeEvent(event);
}

#include "qgallerywidget.h"
#include "ui_qgallerywidget.h"

#include "customerqlabel.h"

#include "commands/commands.h"
#include "views/pictureloader.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidgetItem>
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
    connect(ui->pushButtonAddLocal, SIGNAL(clicked()), this, SLOT(onAddLocal()));
}

QGalleryWidget::~QGalleryWidget()
{
    delete ui;
}

QSize QGalleryWidget::thumbnailBox(int itemWidth)
{
    const int w = itemWidth - 4;
    return QSize(w, int(w * 0.8));
}

void QGalleryWidget::addImage(const QString& path)
{
    const QSize box = thumbnailBox(m_itemWidth);
    auto* item = new QListWidgetItem;
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout;
    auto* label = new CustomerQlabel;
    auto* box_ = new QCheckBox(label);
    layout->setMargin(2);
    layout->setSpacing(5);
    container->setLayout(layout);
    layout->addWidget(label);
    qDebug() << "ui->listWidget->width() = " << ui->listWidget->width();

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
    box_->setStyleSheet("QCheckBox::indicator { width: 30px; height: 30px; }");
    box_->setFixedHeight(200);

    m_checkBoxes.append(box_);
    m_paths.append(path);
    m_labels.append(label);
    connect(box_, SIGNAL(stateChanged(int)), this, SLOT(anyStateChanged(int)));
    connect(label, SIGNAL(clicked()), this, SLOT(onImageClick()));

    item->setSizeHint(box);
    ui->listWidget->insertItem(ui->listWidget->count(), item);
    ui->listWidget->setItemWidget(item, container);
    ui->listWidget->scrollToBottom();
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
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    qDebug() << "QGalleryWidget::onAddLocal() 2  << desktop_path = " << dir;
    const QStringList files
        = QFileDialog::getOpenFileNames(this, tr("文件对话框"), dir, tr("图片文件(*png *jpg *jpeg *bmp);;"));
    qDebug() << "QGalleryWidget::onAddLocal() 3";
    for (const QString& file : files)
        addImage(file);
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

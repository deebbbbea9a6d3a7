#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class CustomerQlabel;
class QCheckBox;

namespace Ui {
class QGalleryWidget;
}

// The pictures of this run, one thumbnail a row: every capture and every picture added from
// disk. A click on a thumbnail shows the picture (through the main window); up to four pictures
// can be checked at a time. Only the thumbnails are kept in memory, never the pictures.
class QGalleryWidget : public QWidget {
    Q_OBJECT
public:
    explicit QGalleryWidget(QWidget* parent = nullptr);
    ~QGalleryWidget() override;

    void addImage(const QString& path);
    // The same for many pictures at once, in order: one layout and one scroll for all of them.
    void addImages(const QStringList& paths);
    void setItemSize(int width, int height);
    void setVisualizerVisible(bool visible);

    // The thumbnail box of a row for an item width: (w - 4) x int((w - 4) x 0.8).
    static QSize thumbnailBox(int itemWidth);

    const QList<QString>& paths() const { return m_paths; }
    const QList<QString>& selection() const { return m_lsSel; }
    const QList<QCheckBox*>& checkBoxes() const { return m_checkBoxes; }
    const QList<CustomerQlabel*>& labels() const { return m_labels; }

public slots:
    void onAddLocal();
    void onGallery();
    void onExhibition();
    void onCompare();
    void anyStateChanged(int state);
    void onImageClick();
    void on_pushButtonVisualizer_clicked(bool b);

protected:
    void resizeEvent(QResizeEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row widgets of one picture, its thumbnail read in the background.
    QWidget* makeRow(const QString& path, QSize box);
    // Gives the rows in and near the view their widgets over the list, where their items lie, and
    // takes them from the others, soon (once for many calls).
    void placeRowsSoon();
    void placeRows();
    void takeRowOut(int row);

    Ui::QGalleryWidget* ui;
    QList<CustomerQlabel*> m_labels;
    QList<QCheckBox*> m_checkBoxes;
    QList<QString> m_paths;
    QList<QString> m_lsSel;
    // Row i's widgets (thumbnail and check box), over the list while row i is in or near the view,
    // else kept hidden under m_store. Thousands of row widgets in the list would each be laid
    // out, moved and repainted with every change of the list.
    QList<QWidget*> m_rows;
    QWidget* m_store = nullptr;
    // The rows whose widgets are over the list.
    QSet<int> m_placed;
    bool m_placeQueued = false;
    // Rows are going in: the list holds more items than there are rows made.
    bool m_adding = false;
    int m_itemWidth = 300;
    int m_itemHeight = 300;
};

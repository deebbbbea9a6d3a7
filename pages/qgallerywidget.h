#pragma once

#include <QList>
#include <QString>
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

private:
    Ui::QGalleryWidget* ui;
    QList<CustomerQlabel*> m_labels;
    QList<QCheckBox*> m_checkBoxes;
    QList<QString> m_paths;
    QList<QString> m_lsSel;
    int m_itemWidth = 300;
    int m_itemHeight = 300;
};

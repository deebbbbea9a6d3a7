#pragma once

#include "cellwidget.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class CanvasWidget;
class OpenGLWidget;
class QPushButton;

namespace Ui {
class CompareWidget;
}

// How many cells the compare page shows: none, two side by side, or two rows of two.
enum CompareLayoutMode { CompareLayoutNone = 0, CompareLayoutTwo = 2, CompareLayoutFour = 4 };

// Up to four pictures side by side: the live or still picture in the first cell and gallery
// pictures in the others, each in a view of its own inside a cell. One transparent overlay over
// the whole page carries the marks across all cells. While linked, a pan, turn or zoom made in
// one view is applied to every other view.
class CompareWidget : public QWidget {
    Q_OBJECT
public:
    explicit CompareWidget(QWidget* parent = nullptr);
    ~CompareWidget() override;

    void setOwner(QWidget* owner);
    void setMarginX(int x);
    void setMarginY(int y);
    void setSpacing(int spacing);
    void setLayoutMode(int mode);
    int layoutMode() const { return m_layoutMode; }
    QRect cellRect(int i) const;
    void setView(uint i, QWidget* view);
    void relayout();
    CellWidget* cell(uint i);
    int viewCount() const;
    bool hasView(QWidget* view) const;
    bool containsView(QWidget* view) const;
    OpenGLWidget* freeView() const;
    void addItem(uint index, const QString& path);
    void clearViews();
    void showCurtain(int on, int type);
    void setOverlayValue(int type, bool fill);
    void setMarkColor(float r, float g, float b);
    void setMarkOpacity(float a);
    void setPenWidth(int w);
    void undoMark();
    void clearMarks();
    void rotateRight();
    void setBackgroundColor(const QColor& color);

    bool isLinked() const { return m_linked; }
    CanvasWidget* overlay() const { return m_overlay; }
    QPushButton* syncButton() const { return m_syncButton; }
    QWidget* view(int i) const { return (i >= 0 && i < 4) ? m_views[i] : nullptr; }
    OpenGLWidget* poolView(int i) const { return (i >= 0 && i < 4) ? m_pool[i] : nullptr; }

public slots:
    void cell1press();
    void cell2press();
    void cell3press();
    void cell4press();
    void handleValueChanged(float x, float y, float angle, float ratio);
    void onSynBtn(bool b);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCells();
    void selectCell(int n);

    OpenGLWidget* m_pool[4] = {};
    Ui::CompareWidget* ui;
    int m_marginX = 100;
    int m_marginY = 50;
    int m_spacing = 5;
    int m_layoutMode = CompareLayoutNone;
    bool m_linked = false;
    CellWidget m_cells[4];
    // Each one a LinkedView: a GL still view or the live view.
    QWidget* m_views[4] = {};
    CanvasWidget* m_overlay = nullptr;
    QWidget* m_owner = nullptr;
    QPushButton* m_syncButton = nullptr;
};

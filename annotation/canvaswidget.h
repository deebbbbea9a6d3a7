#pragma once

#include "markmodel.h"

#include <QWidget>

namespace Ui {
class CanvasWidget;
}

// The compare page's annotation layer over all its cells: a transparent widget that feeds its
// mark model. It takes the pointer only while drawing (the curtain is on); otherwise presses pass
// through to the cells' views beneath.
class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWidget(QWidget* parent = nullptr);
    ~CanvasWidget() override;

    void showCurtain(bool b);
    void setMouseMode(unsigned char mode);
    void setShapeType(int type);
    void setFillMode(bool fill);
    void setPenWidth(int width);
    void setMarkColor(float r, float g, float b);
    void setMarkOpacity(float opacity);
    void undoMark();
    void clearMarks();

    MarkModel& model() { return m_model; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::CanvasWidget* ui;
    MarkModel m_model;
};

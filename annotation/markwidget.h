#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class MarkWidget;
}

// One preset pen colour of the palette: the colour button that carries it and its components.
struct MarkColorPreset {
    const char* button;
    int red;
    int green;
    int blue;
};

// The palette's ten pen colours, in button order.
inline constexpr MarkColorPreset MarkColorPresets[] = {
    {"pushButtonClr1", 255, 0, 0},     {"pushButtonClr2", 0, 255, 0},   {"pushButtonClr3", 0, 0, 255},
    {"pushButtonClr4", 255, 0, 255},   {"pushButtonClr5", 0, 255, 255}, {"pushButtonClr6", 255, 255, 0},
    {"pushButtonClr7", 255, 255, 255}, {"pushButtonClr8", 0, 0, 0},     {"pushButtonClr9", 160, 0, 0},
    {"pushButtonClr10", 160, 160, 0},
};

// The pen of one view as the palette shows it: shape (a mark type, 1 to 6) with its fill flag,
// width, and colour whose alpha is the opacity.
struct MarkPen {
    int type = 1;
    bool fill = false;
    int width = 8;
    QColor colour{255, 0, 0, 255};
};

// The annotation palette: drawing tool, pen width, pen colour and opacity. Each control hands its
// value to the main window (the palette's parent), which applies it to the view on screen; the
// palette itself only remembers the mark type last chosen.
class MarkWidget : public QWidget {
    Q_OBJECT
public:
    explicit MarkWidget(QWidget* parent = nullptr);
    ~MarkWidget() override;

    int markType() const { return m_markType; }
    // Shows pen on every control and takes its shape as the mark type, calling nothing: the
    // palette then tells what the next stroke of the view that has this pen looks like.
    void showPen(const MarkPen& pen);
    // What the controls show now.
    MarkPen shownPen() const;

    static QString colorStyleSheet(const QColor& color);
    static const QString selectedStyle;
    static const QString unselectedStyle;

private slots:
    void on_buttonGroupLine_buttonClicked(QAbstractButton* button);
    void on_buttonGroupShape_buttonClicked(QAbstractButton* button);
    void on_buttonGroupClr_buttonClicked(QAbstractButton* button);
    void on_horizontalSlider_valueChanged(int value);

private:
    void initWidget();
    // Borders the clicked button of group and clears the border of the others.
    static void highlight(QButtonGroup* group, QAbstractButton* clicked);

    Ui::MarkWidget* ui;
    int m_markType = 1;
};

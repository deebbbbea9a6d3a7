/*
 * A tool panel whose button groups choose the shape, pen width and colour of new marks, and whose
 * slider sets their opacity. Each click highlights the chosen button by swapping stylesheets and
 * forwards the choice to the main window found through commandsOf. The stylesheet also serves as
 * state: shownPen reads the selection back by comparing stylesheets with selectedStyle, and
 * showPen sets that selection from a pen without sending commands. The current colour is kept as a
 * "color" property on pushButtonClr.
 */
#include "markwidget.h"
#include "ui_markwidget.h"

#include "commands/commands.h"

#include <QColor>
#include <QPushButton>
#include <QSignalBlocker>

// shownPen compares stylesheets against this exact string, so it must differ from unselectedStyle.
const QString MarkWidget::selectedStyle = QStringLiteral("border:2px solid #0000FF;");
const QString MarkWidget::unselectedStyle = QStringLiteral("border:0px solid #0000FF;");

namespace {

// One row per shape button: the object name to match, the type passed to setMarkShape, and the
// fill flag sent with it.
struct ShapeChoice {
    const char* button;
    int type;
    bool fill;
};

// The shape buttons and the mark each one draws.
const ShapeChoice kShapes[] = {
    {"pushButtonCurve", 1, true},     {"pushButtonLine", 2, true},          {"pushButtonDash", 3, true},
    {"pushButtonRect", 5, false},     {"pushButtonSolidRect", 5, true},     {"pushButtonTriangle", 4, false},
    {"pushButtonSolidTriangle", 4, true}, {"pushButtonEllipse", 6, false}, {"pushButtonSolidEllipse", 6, true},
};

struct WidthChoice {
    const char* button;
    int width;
};

// Widths are distinct, so a pen width matches at most one button.
const WidthChoice kWidths[] = {{"pushButtonLine1", 8}, {"pushButtonLine2", 15}, {"pushButtonLine3", 20}};

} // namespace

MarkWidget::MarkWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MarkWidget)
{
    m_markType = 1;
    ui->setupUi(this);
    initWidget();
}

MarkWidget::~MarkWidget()
{
    delete ui;
}

QString MarkWidget::colorStyleSheet(const QColor& color)
{
    return QStringLiteral("background-color:rgb(%1, %2, %3);").arg(color.red()).arg(color.green()).arg(color.blue());
}

void MarkWidget::initWidget()
{
    bool first = true;
    for (const MarkColorPreset& preset : MarkColorPresets) {
        auto* button = findChild<QPushButton*>(QLatin1String(preset.button));
        const QColor color(preset.red, preset.green, preset.blue);
        // The first preset becomes the current colour even when its own button is not found.
        if (first) {
            ui->pushButtonClr->setStyleSheet(colorStyleSheet(color));
            ui->pushButtonClr->setProperty("color", color);
        }
        first = false;
        if (!button)
            continue;
        button->setStyleSheet(colorStyleSheet(color));
        button->setProperty("color", color);
    }

    // The slider starts at 0, so this runs the opacity slot once: the main window starts opaque.
    ui->horizontalSlider->setRange(0, 255);
    ui->horizontalSlider->setValue(255);

    ui->pushButtonLine1->setStyleSheet(selectedStyle);
    // Only the stylesheets change here. Neither setMarkShape nor setPenWidth is called.
    ui->pushButtonCurve->setStyleSheet(selectedStyle);
}

void MarkWidget::highlight(QButtonGroup* group, QAbstractButton* clicked)
{
    const auto buttons = group->buttons();
    // A null clicked button leaves every button in the group unselected.
    for (QAbstractButton* b : buttons)
        b->setStyleSheet(b == clicked ? selectedStyle : unselectedStyle);
}

void MarkWidget::on_buttonGroupShape_buttonClicked(QAbstractButton* button)
{
    highlight(ui->buttonGroupShape, button);
    MainCommands* window = commandsOf(this);
    if (!window)
        return;
    for (const ShapeChoice& shape : kShapes) {
        // Buttons are matched by object name. A button missing from kShapes leaves the pen and
        // m_markType unchanged.
        if (button && button->objectName() == QLatin1String(shape.button)) {
            window->setMarkShape(shape.type, shape.fill);
            m_markType = shape.type;
            return;
        }
    }
}

void MarkWidget::on_buttonGroupLine_buttonClicked(QAbstractButton* button)
{
    highlight(ui->buttonGroupLine, button);
    MainCommands* window = commandsOf(this);
    if (!window)
        return;
    for (const WidthChoice& width : kWidths) {
        if (button && button->objectName() == QLatin1String(width.button)) {
            window->setPenWidth(width.width);
            return;
        }
    }
}

void MarkWidget::on_buttonGroupClr_buttonClicked(QAbstractButton* button)
{
    // An invalid colour (all components 0) when the property is missing or not a colour.
    const QColor color = button ? button->property("color").value<QColor>() : QColor();
    ui->pushButtonClr->setStyleSheet(colorStyleSheet(color));
    ui->pushButtonClr->setProperty("color", color);
    if (MainCommands* window = commandsOf(this))
        window->setMarkColor(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

void MarkWidget::on_horizontalSlider_valueChanged(int value)
{
    ui->label_2->setText(QStringLiteral("%1").arg(value));
    if (MainCommands* window = commandsOf(this))
        window->setMarkOpacity(float(value / 255.0));
}

void MarkWidget::showPen(const MarkPen& pen)
{
    // Curves and lines draw the same whatever their fill flag: their buttons stand for both.
    QAbstractButton* shape = nullptr;
    for (const ShapeChoice& choice : kShapes) {
        // The first matching row wins. An unknown type leaves shape null, which clears the group's
        // highlight and keeps m_markType.
        if (choice.type == pen.type && (pen.type < 4 || choice.fill == pen.fill)) {
            shape = findChild<QAbstractButton*>(QLatin1String(choice.button));
            break;
        }
    }
    highlight(ui->buttonGroupShape, shape);
    if (shape)
        m_markType = pen.type;

    QAbstractButton* width = nullptr;
    for (const WidthChoice& choice : kWidths)
        if (choice.width == pen.width)
            width = findChild<QAbstractButton*>(QLatin1String(choice.button));
    highlight(ui->buttonGroupLine, width);

    const QColor colour = pen.colour;
    ui->pushButtonClr->setStyleSheet(colorStyleSheet(colour));
    // The property holds the colour without alpha. Alpha goes to the slider, and shownPen adds it
    // back from there.
    ui->pushButtonClr->setProperty("color", QColor(colour.red(), colour.green(), colour.blue()));
    // Blocking signals keeps the slider change from sending setMarkOpacity to the main window.
    const QSignalBlocker quiet(ui->horizontalSlider);
    ui->horizontalSlider->setValue(colour.alpha());
    ui->label_2->setText(QStringLiteral("%1").arg(ui->horizontalSlider->value()));
}

MarkPen MarkWidget::shownPen() const
{
    MarkPen pen;
    pen.type = 0;
    pen.width = 0;
    // Every row is scanned, so if several buttons carry selectedStyle the last one wins. With none
    // selected, type stays 0.
    for (const ShapeChoice& choice : kShapes) {
        auto* button = findChild<QAbstractButton*>(QLatin1String(choice.button));
        if (button && button->styleSheet() == selectedStyle) {
            pen.type = choice.type;
            pen.fill = choice.fill;
        }
    }
    for (const WidthChoice& choice : kWidths) {
        auto* button = findChild<QAbstractButton*>(QLatin1String(choice.button));
        if (button && button->styleSheet() == selectedStyle)
            pen.width = choice.width;
    }
    QColor colour = ui->pushButtonClr->property("color").value<QColor>();
    // The colour comes from the property and its alpha from the slider, mirroring how showPen
    // split them.
    colour.setAlpha(ui->horizontalSlider->value());
    pen.colour = colour;
    return pen;
}

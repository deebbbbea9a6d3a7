// The annotation palette: its start state, its colour presets, and what a click on each of its
// controls changes on the palette itself and, with the main window as parent, passes on.
#include "annotation/markwidget.h"

#include "recordingcommands.h"
#include "testsupport.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <memory>

using testsupport::near;

namespace {

// Stylesheet text of a chosen button, compared as text: a 2-pixel blue border; other buttons carry
// the same rule with 0 pixels.
const QString kOn = QStringLiteral("border:2px solid #0000FF;");
const QString kOff = QStringLiteral("border:0px solid #0000FF;");

// The nine shape buttons, curve first; the first entry is the one chosen at start.
const QStringList kShapeButtons{"pushButtonCurve",    "pushButtonLine",          "pushButtonDash",
                                "pushButtonRect",     "pushButtonSolidRect",     "pushButtonTriangle",
                                "pushButtonSolidTriangle", "pushButtonEllipse", "pushButtonSolidEllipse"};
// Narrow, middle and wide pen buttons; Line1 is chosen at start.
const QStringList kWidthButtons{"pushButtonLine1", "pushButtonLine2", "pushButtonLine3"};

QPushButton* button(QWidget& w, const QString& name)
{
    // Returns nullptr when no button has that object name.
    return w.findChild<QPushButton*>(name);
}

QString style(QWidget& w, const QString& name)
{
    QPushButton* b = button(w, name);
    // When no button has the name, a marker naming it is returned, so a comparison fails showing
    // which name was not found instead of dereferencing nullptr.
    return b ? b->styleSheet() : QStringLiteral("<missing %1>").arg(name);
}

QString rgbStyle(int r, int g, int b)
{
    // Must match the palette's stylesheet text exactly, spaces after the commas included, since
    // styles are compared as strings.
    return QStringLiteral("background-color:rgb(%1, %2, %3);").arg(r).arg(g).arg(b);
}

// The colour a grabbed button shows in its middle.
QColor shownColour(QWidget& palette, const QString& name)
{
    QPushButton* b = button(palette, name);
    const QImage img = palette.grab().toImage();
    // Grabs the whole palette and reads the pixel at the button's centre, mapped into palette
    // coordinates; the button must exist.
    return img.pixelColor(b->mapTo(&palette, b->rect().center()));
}

} // namespace

// A palette made with a RecordingCommands parent is that window's Qt child, which is why those
// tests create it with new and never delete it.
class TestMarkWidget : public QObject {
    Q_OBJECT
private slots:
    void formHasItsObjectsAndIcons();
    void startsWithCurveNarrowPenRedAndOpaque();
    void colourButtonsCarryPresets_data();
    void colourButtonsCarryPresets();
    void shapeClickBordersOnlyThatShape_data();
    void shapeClickBordersOnlyThatShape();
    void widthClickBordersOnlyThatWidth_data();
    void widthClickBordersOnlyThatWidth();
    void colourClickRestylesPreviewOnly_data();
    void colourClickRestylesPreviewOnly();
    void colourWithoutColourPropertyPreviewsBlack();
    void sliderShowsValue_data();
    void sliderShowsValue();
    void withoutParentKeepsCurve();
    void withCommandsParentStoresAndGivesChosenShape_data();
    void withCommandsParentStoresAndGivesChosenShape();
    void controlsGiveTheirValues_data();
    void controlsGiveTheirValues();
    void sliderGivesOpacity();
    void rendersPreviewInChosenColour();
    void showingAPenBordersItsControlsAndCallsNothing_data();
    void showingAPenBordersItsControlsAndCallsNothing();
};

void TestMarkWidget::formHasItsObjectsAndIcons()
{
    MarkWidget w(nullptr);
    QCOMPARE(w.objectName(), QString("MarkWidget"));
    QCOMPARE(w.windowTitle(), QString("Form"));
    QCOMPARE(w.size(), QSize(718, 493));
    QCOMPARE(w.styleSheet(), QString("background:rgba(220,226,220,220);border-radius:4px;"));

    auto* shapes = w.findChild<QButtonGroup*>("buttonGroupShape");
    auto* widths = w.findChild<QButtonGroup*>("buttonGroupLine");
    auto* colours = w.findChild<QButtonGroup*>("buttonGroupClr");
    QVERIFY(shapes && widths && colours);
    // Nine shapes, three widths and ten colours; the preview button pushButtonClr belongs to no
    // group.
    QCOMPARE(shapes->buttons().size(), 9);
    QCOMPARE(widths->buttons().size(), 3);
    QCOMPARE(colours->buttons().size(), 10);
    QVERIFY(!button(w, "pushButtonClr")->group());
    for (QAbstractButton* b : shapes->buttons() + widths->buttons() + colours->buttons()) {
        QVERIFY(b->text().isEmpty());
        // The highlight comes from stylesheets, not from a checked state, so no button is
        // checkable and none carries text.
        QVERIFY(!b->isCheckable());
    }
    for (QAbstractButton* b : shapes->buttons() + widths->buttons())
        QVERIFY2(!b->icon().pixmap(60, 60).isNull(), qPrintable(b->objectName() + " has no icon"));
    QCOMPARE(w.findChild<QLabel*>("label")->text(), QString("透明度"));
}

void TestMarkWidget::startsWithCurveNarrowPenRedAndOpaque()
{
    MarkWidget w(nullptr);
    // Type 1 is the curve, matching the bordered pushButtonCurve.
    QCOMPARE(w.markType(), 1);
    QCOMPARE(style(w, "pushButtonCurve"), kOn);
    QCOMPARE(style(w, "pushButtonLine1"), kOn);
    for (const QString& name : kShapeButtons.mid(1) + kWidthButtons.mid(1))
        QVERIFY2(!style(w, name).contains("2px"), qPrintable(name));
    QCOMPARE(style(w, "pushButtonClr"), rgbStyle(255, 0, 0));
    auto* slider = w.findChild<QSlider*>("horizontalSlider");
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 255);
    // Opacity starts at the top of the 0 to 255 range, and label_2 shows the number.
    QCOMPARE(slider->value(), 255);
    QCOMPARE(w.findChild<QLabel*>("label_2")->text(), QString("255"));
}

void TestMarkWidget::colourButtonsCarryPresets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("1 red") << "pushButtonClr1" << QColor(255, 0, 0);
    QTest::newRow("2 green") << "pushButtonClr2" << QColor(0, 255, 0);
    QTest::newRow("3 blue") << "pushButtonClr3" << QColor(0, 0, 255);
    QTest::newRow("4 magenta") << "pushButtonClr4" << QColor(255, 0, 255);
    QTest::newRow("5 cyan") << "pushButtonClr5" << QColor(0, 255, 255);
    QTest::newRow("6 yellow") << "pushButtonClr6" << QColor(255, 255, 0);
    QTest::newRow("7 white") << "pushButtonClr7" << QColor(255, 255, 255);
    QTest::newRow("8 black") << "pushButtonClr8" << QColor(0, 0, 0);
    QTest::newRow("9 dark red") << "pushButtonClr9" << QColor(160, 0, 0);
    QTest::newRow("10 olive") << "pushButtonClr10" << QColor(160, 160, 0);
}

void TestMarkWidget::colourButtonsCarryPresets()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);

    // The shared table and the buttons agree.
    bool inTable = false;
    // Every table entry with this button name must carry the row's colour, and at least one such
    // entry must exist.
    for (const MarkColorPreset& p : MarkColorPresets) {
        if (name == QLatin1String(p.button)) {
            QCOMPARE(QColor(p.red, p.green, p.blue), colour);
            inTable = true;
        }
    }
    QVERIFY(inTable);

    MarkWidget w(nullptr);
    QCOMPARE(style(w, name), rgbStyle(colour.red(), colour.green(), colour.blue()));
    // The button also carries its colour as a QColor property named color, fully opaque.
    const QVariant property = button(w, name)->property("color");
    QCOMPARE(property.userType(), int(QMetaType::QColor));
    QCOMPARE(property.value<QColor>(), colour);
    QCOMPARE(property.value<QColor>().alpha(), 255);
}

void TestMarkWidget::shapeClickBordersOnlyThatShape_data()
{
    QTest::addColumn<QString>("clicked");
    for (const QString& name : kShapeButtons)
        QTest::newRow(qPrintable(name)) << name;
}

void TestMarkWidget::shapeClickBordersOnlyThatShape()
{
    QFETCH(QString, clicked);
    MarkWidget w(nullptr);
    // Choosing the wide pen first shows that the shape click does not reset the width highlight.
    QTest::mouseClick(button(w, "pushButtonLine3"), Qt::LeftButton);
    QTest::mouseClick(button(w, clicked), Qt::LeftButton);
    // Exactly one shape button ends up bordered, whichever was bordered before.
    for (const QString& name : kShapeButtons)
        QCOMPARE(style(w, name), name == clicked ? kOn : kOff);
    // The width buttons keep their own highlight.
    QCOMPARE(style(w, "pushButtonLine3"), kOn);
    QCOMPARE(style(w, "pushButtonLine1"), kOff);
}

void TestMarkWidget::widthClickBordersOnlyThatWidth_data()
{
    QTest::addColumn<QString>("clicked");
    for (const QString& name : kWidthButtons)
        QTest::newRow(qPrintable(name)) << name;
}

void TestMarkWidget::widthClickBordersOnlyThatWidth()
{
    QFETCH(QString, clicked);
    MarkWidget w(nullptr);
    // A shape other than the starting curve is chosen first, to show that a width click leaves it
    // bordered.
    QTest::mouseClick(button(w, "pushButtonSolidEllipse"), Qt::LeftButton);
    QTest::mouseClick(button(w, clicked), Qt::LeftButton);
    for (const QString& name : kWidthButtons)
        QCOMPARE(style(w, name), name == clicked ? kOn : kOff);
    QCOMPARE(style(w, "pushButtonSolidEllipse"), kOn);
    QCOMPARE(style(w, "pushButtonCurve"), kOff);
}

void TestMarkWidget::colourClickRestylesPreviewOnly_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("preview");
    QTest::newRow("green") << "pushButtonClr2" << rgbStyle(0, 255, 0);
    QTest::newRow("white") << "pushButtonClr7" << rgbStyle(255, 255, 255);
    QTest::newRow("olive") << "pushButtonClr10" << rgbStyle(160, 160, 0);
}

void TestMarkWidget::colourClickRestylesPreviewOnly()
{
    QFETCH(QString, clicked);
    QFETCH(QString, preview);
    MarkWidget w(nullptr);
    const QString before = style(w, clicked);
    QTest::mouseClick(button(w, clicked), Qt::LeftButton);
    // Only the preview button takes the chosen colour; the clicked preset and the first preset
    // keep their own styles.
    QCOMPARE(style(w, "pushButtonClr"), preview);
    QCOMPARE(style(w, clicked), before);
    QCOMPARE(style(w, "pushButtonClr1"), rgbStyle(255, 0, 0));
}

void TestMarkWidget::colourWithoutColourPropertyPreviewsBlack()
{
    MarkWidget w(nullptr);
    QPushButton* b = button(w, "pushButtonClr4");
    // An empty QVariant in place of the colour property makes the preview fall back to black.
    b->setProperty("color", QVariant());
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(style(w, "pushButtonClr"), rgbStyle(0, 0, 0));
}

void TestMarkWidget::sliderShowsValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("transparent") << 0 << "0";
    QTest::newRow("half") << 128 << "128";
    QTest::newRow("above range held at 255") << 300 << "255";
}

void TestMarkWidget::sliderShowsValue()
{
    QFETCH(int, value);
    QFETCH(QString, shown);
    MarkWidget w(nullptr);
    auto* slider = w.findChild<QSlider*>("horizontalSlider");
    // Moving to 17 first makes the next setValue a change in every row, the 300 row included: 300
    // is held at the maximum 255, the start value, and the label must still be seen to follow.
    slider->setValue(17);
    slider->setValue(value);
    QCOMPARE(w.findChild<QLabel*>("label_2")->text(), shown);
}

void TestMarkWidget::withoutParentKeepsCurve()
{
    MarkWidget w(nullptr);
    QTest::mouseClick(button(w, "pushButtonSolidRect"), Qt::LeftButton);
    QCOMPARE(style(w, "pushButtonSolidRect"), kOn);
    // The click borders the button, but markType stays 1, unlike with a RecordingCommands parent
    // below.
    QCOMPARE(w.markType(), 1);
}

void TestMarkWidget::withCommandsParentStoresAndGivesChosenShape_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("given");
    QTest::newRow("curve") << "pushButtonCurve" << 1 << "setMarkShape(1,true)";
    QTest::newRow("line") << "pushButtonLine" << 2 << "setMarkShape(2,true)";
    QTest::newRow("dash") << "pushButtonDash" << 3 << "setMarkShape(3,true)";
    QTest::newRow("rect") << "pushButtonRect" << 5 << "setMarkShape(5,false)";
    QTest::newRow("solid rect") << "pushButtonSolidRect" << 5 << "setMarkShape(5,true)";
    QTest::newRow("triangle") << "pushButtonTriangle" << 4 << "setMarkShape(4,false)";
    QTest::newRow("solid triangle") << "pushButtonSolidTriangle" << 4 << "setMarkShape(4,true)";
    QTest::newRow("ellipse") << "pushButtonEllipse" << 6 << "setMarkShape(6,false)";
    QTest::newRow("solid ellipse") << "pushButtonSolidEllipse" << 6 << "setMarkShape(6,true)";
}

void TestMarkWidget::withCommandsParentStoresAndGivesChosenShape()
{
    QFETCH(QString, clicked);
    QFETCH(int, type);
    QFETCH(QString, given);
    testsupport::RecordingCommands window;
    auto* palette = new MarkWidget(&window);
    // Choosing dash first makes every row, the curve one included, a real change of type.
    QTest::mouseClick(button(*palette, "pushButtonDash"), Qt::LeftButton);
    QCOMPARE(palette->markType(), 3);
    // Calls from construction and the dash click are dropped, so only the row's own click is
    // compared.
    window.calls.clear();
    QTest::mouseClick(button(*palette, clicked), Qt::LeftButton);
    QCOMPARE(palette->markType(), type);
    QCOMPARE(style(*palette, clicked), kOn);
    QCOMPARE(window.calls, QStringList{given});
}

void TestMarkWidget::controlsGiveTheirValues_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("given");
    QTest::newRow("narrow pen") << "pushButtonLine1" << "setPenWidth(8)";
    QTest::newRow("middle pen") << "pushButtonLine2" << "setPenWidth(15)";
    QTest::newRow("wide pen") << "pushButtonLine3" << "setPenWidth(20)";
    // Colours are given as channels from 0 to 1: preset blue 0, 0, 255 becomes 0, 0, 1.
    QTest::newRow("blue") << "pushButtonClr3" << "setMarkColor(0,0,1)";
    QTest::newRow("white") << "pushButtonClr7" << "setMarkColor(1,1,1)";
    // 160 / 255 as a float has no short decimal form, so the expected text is built from the float
    // through QVariant's text form rather than typed in.
    QTest::newRow("olive") << "pushButtonClr10" << QString("setMarkColor(%1,%1,0)").arg(QVariant(float(160 / 255.0)).toString());
}

void TestMarkWidget::controlsGiveTheirValues()
{
    QFETCH(QString, clicked);
    QFETCH(QString, given);
    testsupport::RecordingCommands window;
    auto* palette = new MarkWidget(&window);
    // Dropping the calls made during construction, such as setMarkOpacity(1), leaves only the
    // click's.
    window.calls.clear();
    QTest::mouseClick(button(*palette, clicked), Qt::LeftButton);
    QCOMPARE(window.calls, QStringList{given});
}

void TestMarkWidget::sliderGivesOpacity()
{
    testsupport::RecordingCommands window;
    auto* palette = new MarkWidget(&window);
    // The form's start value reaches the window: it starts opaque.
    QCOMPARE(window.calls, QStringList{"setMarkOpacity(1)"});
    window.calls.clear();
    palette->findChild<QSlider*>("horizontalSlider")->setValue(128);
    // 128 goes out as 128 / 255, about 0.502.
    QCOMPARE(window.calls, QStringList{"setMarkOpacity(" + QVariant(float(128 / 255.0)).toString() + ")"});
}

void TestMarkWidget::rendersPreviewInChosenColour()
{
    MarkWidget w(nullptr);
    w.resize(576, 324);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    testsupport::keepScreenshot(w.grab().toImage(), "markwidget");
    // Read from a real render: the preview starts red and preset 9 shows dark red, each within 8
    // per channel.
    QVERIFY(near(shownColour(w, "pushButtonClr"), QColor(255, 0, 0), 8));
    QVERIFY(near(shownColour(w, "pushButtonClr9"), QColor(160, 0, 0), 8));
    QTest::mouseClick(button(w, "pushButtonClr3"), Qt::LeftButton);
    QVERIFY(near(shownColour(w, "pushButtonClr"), QColor(0, 0, 255), 8));
    QTest::mouseClick(button(w, "pushButtonTriangle"), Qt::LeftButton);
    const QImage triangle = w.grab().toImage();
    testsupport::keepScreenshot(triangle, "markwidget-blue-triangle");
    // The chosen shape is bordered in blue, the curve chosen before is not any more.
    QPushButton* chosen = button(w, "pushButtonTriangle");
    // Row 0 at mid-width lies on the button's top border, blue when chosen and not blue once
    // another shape is chosen.
    QVERIFY(near(triangle.pixelColor(chosen->mapTo(&w, QPoint(chosen->width() / 2, 0))), QColor(0, 0, 255), 40));
    QPushButton* curve = button(w, "pushButtonCurve");
    QVERIFY(!near(triangle.pixelColor(curve->mapTo(&w, QPoint(curve->width() / 2, 0))), QColor(0, 0, 255), 40));
}

void TestMarkWidget::showingAPenBordersItsControlsAndCallsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("widthButton");
    // Curves and lines are drawn the same whatever their fill flag.
    QTest::newRow("curve, unfilled") << 1 << false << 8 << "pushButtonCurve" << "pushButtonLine1";
    QTest::newRow("dash line") << 3 << true << 15 << "pushButtonDash" << "pushButtonLine2";
    QTest::newRow("outlined triangle") << 4 << false << 20 << "pushButtonTriangle" << "pushButtonLine3";
    QTest::newRow("filled ellipse") << 6 << true << 8 << "pushButtonSolidEllipse" << "pushButtonLine1";
    // 11 matches no width button, so none of the three is bordered; the shape still shows as the
    // solid rectangle.
    QTest::newRow("a width no button has") << 5 << true << 11 << "pushButtonSolidRect" << "";
}

void TestMarkWidget::showingAPenBordersItsControlsAndCallsNothing()
{
    QFETCH(int, type);
    QFETCH(bool, fill);
    QFETCH(int, width);
    QFETCH(QString, shape);
    QFETCH(QString, widthButton);
    testsupport::RecordingCommands window;
    auto* palette = new MarkWidget(&window);
    window.calls.clear();
    MarkPen pen;
    pen.type = type;
    pen.fill = fill;
    pen.width = width;
    // The colour's alpha 77 goes to the slider and its label; its red, green and blue go to the
    // preview.
    pen.colour = QColor(160, 160, 0, 77);
    palette->showPen(pen);

    // The view already has this pen: nothing goes back to the window.
    QCOMPARE(window.calls, QStringList());
    // markType follows the shown pen even though the window hears nothing.
    QCOMPARE(palette->markType(), type);
    for (const QString& name : kShapeButtons)
        QCOMPARE(style(*palette, name), name == shape ? kOn : kOff);
    for (const QString& name : kWidthButtons)
        QCOMPARE(style(*palette, name), name == widthButton ? kOn : kOff);
    QCOMPARE(style(*palette, "pushButtonClr"), rgbStyle(160, 160, 0));
    QCOMPARE(palette->findChild<QSlider*>("horizontalSlider")->value(), 77);
    QCOMPARE(palette->findChild<QLabel*>("label_2")->text(), QString("77"));
}

QTEST_MAIN(TestMarkWidget)
#include "tst_markwidget.moc"

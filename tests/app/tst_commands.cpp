// The door from the pages to the main window: a page gives its commands to its parent only when
// that parent gives them, and otherwise calls nothing, whatever is clicked, held or dragged.

#include "annotation/bbclrwidget.h"
#include "annotation/markwidget.h"
#include "pages/iconbutton.h"
#include "pages/menuwidget.h"
#include "pages/panelwidget.h"
#include "pages/timerwidget.h"
#include "recordingcommands.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QtTest>

#include <functional>

using testsupport::RecordingCommands;

namespace {

using PageMaker = std::function<QWidget*(QWidget* parent)>;

// Everything a user can do to a page: each button clicked, each tool bar button held for three
// seconds, each label pressed (some take presses), each slider moved, and the page laid out at a
// new size.
void useEverything(QWidget* page)
{
    page->resize(page->width() + 40, page->height() + 10);
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        if (b->objectName() == "pushButtonMin")
            continue; // minimises the parent, which the test window survives but need not
        if (auto* icon = qobject_cast<IconButton*>(b)) {
            QTest::mousePress(icon, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            for (int s = 0; s < 3; ++s)
                icon->ontimer();
            QTest::mouseRelease(icon, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        } else {
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        }
    }
    for (QLabel* label : page->findChildren<QLabel*>())
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    for (QSlider* s : page->findChildren<QSlider*>())
        s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
}

} // namespace

Q_DECLARE_METATYPE(PageMaker)

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void pageUnderAPlainParentCallsNothing();
    void pageUnderAPlainParentCallsNothing_data() { pages_data(); }
    void pageWithoutParentCallsNothing();
    void pageWithoutParentCallsNothing_data() { pages_data(); }
    void commandsOfNullIsNull();

private:
    void pages_data();
};

void TestCommands::pages_data()
{
    QTest::addColumn<PageMaker>("make");
    QTest::newRow("tool bar") << PageMaker([](QWidget* p) -> QWidget* { return new PanelWidget(p); });
    QTest::newRow("palette") << PageMaker([](QWidget* p) -> QWidget* { return new MarkWidget(p); });
    QTest::newRow("colour picker") << PageMaker([](QWidget* p) -> QWidget* { return new BBClrWidget(p); });
    QTest::newRow("menu") << PageMaker([](QWidget* p) -> QWidget* { return new MenuWidget(p); });
    QTest::newRow("timed-capture chooser") << PageMaker([](QWidget* p) -> QWidget* { return new TimerWidget(p); });
}

void TestCommands::pageUnderAPlainParentCallsNothing()
{
    QFETCH(PageMaker, make);
    // The commands lie one step further up: a page asks its own parent only.
    RecordingCommands window;
    window.resize(1280, 720);
    auto* plain = new QWidget(&window);
    plain->resize(1280, 720);
    QWidget* page = make(plain);
    page->resize(600, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!commandsOf(page));
    useEverything(page);
    QVERIFY2(window.calls.isEmpty(), qPrintable(window.calls.join(" ")));

    // The same use with the window as the page's parent gives commands: the use above reached
    // every control.
    page->setParent(&window);
    page->show();
    QCOMPARE(commandsOf(page), static_cast<MainCommands*>(&window));
    useEverything(page);
    QVERIFY(!window.calls.isEmpty());
}

void TestCommands::pageWithoutParentCallsNothing()
{
    QFETCH(PageMaker, make);
    std::unique_ptr<QWidget> page(make(nullptr));
    page->resize(600, 120);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(!commandsOf(page.get()));
    // Nobody to call: a page on its own survives every use.
    useEverything(page.get());
}

void TestCommands::commandsOfNullIsNull()
{
    QVERIFY(!commandsOf(nullptr));
    QObject lone;
    QVERIFY(!commandsOf(&lone));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"

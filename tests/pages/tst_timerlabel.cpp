// The message label: sized by its text, and hiding itself on the fifth tick of its one-second
// timer after it was shown. Ticks are driven by calling the slot; nothing waits for real time.
#include "pages/timerlabel.h"

#include "testsupport.h"

#include <QtTest>

#include <memory>

using testsupport::near;

namespace {

// A shown label on a host window, as the main window holds it.
struct ShownLabel {
    // Declared before label so that members are built in this order and the host exists when the
    // label is created with it as parent; as the parent, the host also deletes the label.
    QWidget host;
    timerLabel* label;
    ShownLabel()
        : label(new timerLabel(&host))
    {
        host.resize(800, 600);
        // Hidden before the host is shown, so the label starts invisible and only a test's own
        // show() call makes it visible.
        label->hide();
        host.show();
    }
    // Calls the timer slot directly, once per simulated second, so a test can step through any
    // number of seconds at once.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            label->ontimer();
    }
};

} // namespace

class TestTimerLabel : public QObject {
    Q_OBJECT
private slots:
    void timerRunsOnlyWhileShown();
    void sizeFollowsText_data();
    void sizeFollowsText();
    void showTextDoesNotShow();
    void textIsFittedToItsArea_data();
    void textIsFittedToItsArea();
    void markupIsShownAsText();
    void hidesOnFifthTickAfterShow();
    void newTextWhileVisibleKeepsCount();
    void ticksWhileHiddenAreForgottenOnShow();
    void rendersTextOnGreyBackground();
};

// The timer runs only between show() and hide(), repeats every 1000 ms rather than firing once,
// and the count stays 0 when no tick has come.
void TestTimerLabel::timerRunsOnlyWhileShown()
{
    timerLabel label(nullptr);
    QVERIFY(!label.timer().isActive());
    label.show();
    QVERIFY(label.timer().isActive());
    label.hide();
    QVERIFY(!label.timer().isActive());
    QCOMPARE(label.timer().interval(), 1000);
    QVERIFY(!label.timer().isSingleShot());
    QCOMPARE(label.ticks(), 0);
    QCOMPARE(label.alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

void TestTimerLabel::sizeFollowsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    // Each expected size fits 20 px per character of the longest line plus 20 for the width, and
    // 20 px per line plus 10 for the height: "ab\ncdef" gives 4*20+20 = 100 by 2*20+10 = 50.
    QTest::newRow("two lines of 2 and 4") << "ab\ncdef" << QSize(100, 50);
    QTest::newRow("one line of 9") << "123456789" << QSize(200, 30);
    // The break opens a second, empty line, so the height is that of two lines while the width
    // comes from "abc".
    QTest::newRow("trailing line break counts") << "abc\n" << QSize(80, 50);
    QTest::newRow("chinese characters") << QStringLiteral("扫码结果是这个") << QSize(160, 30);
    // 20 wide by the formula; the style sheet's minimum width keeps it at 80.
    QTest::newRow("empty is one empty line") << "" << QSize(80, 30);
    QTest::newRow("three characters") << "abc" << QSize(80, 30);
}

void TestTimerLabel::sizeFollowsText()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    ShownLabel s;
    s.label->showText(text);
    QCOMPARE(s.label->size(), size);
    QCOMPARE(s.label->text(), text);
    // The font's pixel size is 20 whatever the text, which is what the width and height formula
    // above rests on.
    QCOMPARE(s.label->font().pixelSize(), 20);
}

void TestTimerLabel::textIsFittedToItsArea_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<bool>("whole");
    // A hundred numbered lines, far more than a 200 px high area can hold.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QString("line %1").arg(i);
    QTest::newRow("short text keeps its size") << "ab\ncdef" << QSize(800, 600) << true;
    // Three hundred characters with no space: fitting them into 400 px means breaking inside the
    // word, and nothing may be lost.
    QTest::newRow("one long word is broken anywhere") << QString(300, 'x') << QSize(400, 600) << true;
    QTest::newRow("long sentence is broken between words")
        << QString("the quick brown fox jumps over the lazy dog ").repeated(8) << QSize(400, 600) << true;
    QTest::newRow("too many lines are cut") << many.join('\n') << QSize(400, 200) << false;
    // Three thousand copies of one character, more than the 400 by 200 area can hold even after
    // breaking.
    QTest::newRow("too long for the area is cut") << QString(3000, QChar(0x4e2d)) << QSize(400, 200) << false;
}

void TestTimerLabel::textIsFittedToItsArea()
{
    QFETCH(QString, text);
    QFETCH(QSize, area);
    QFETCH(bool, whole);
    ShownLabel s;
    s.label->showText(text, area);
    const QString shown = s.label->text();
    // The label never grows beyond the area it was given.
    QVERIFY(area.width() >= s.label->width() && area.height() >= s.label->height());
    const QFontMetrics metrics(s.label->font());
    // Checks the shown text line by line: each line fits the label's width, and all lines together
    // fit its height at the font's line spacing.
    const QStringList lines = shown.split('\n');
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= s.label->width(), qPrintable(line));
    QVERIFY(lines.size() * metrics.lineSpacing() <= s.label->height());
    // Fitting may add line breaks or turn spaces into breaks, so both texts drop newlines and
    // spaces before they are compared; what remains shows whether any character was lost.
    QString flat = shown, original = text;
    flat.remove('\n').remove(' ');
    original.remove('\n').remove(' ');
    if (whole) {
        QCOMPARE(flat, original);
        // A short text that needs no breaking keeps the size the text alone gives, with no area
        // passed.
        if (text.size() < 10)
            QCOMPARE(s.label->size(), timerLabel::textSize(text));
    } else {
        // A cut text ends with one extra marker character; with it removed, what is left must be
        // the start of the original.
        QVERIFY(flat.endsWith(QChar(0x2026)));
        flat.chop(1);
        QVERIFY(original.startsWith(flat));
    }
}

void TestTimerLabel::markupIsShownAsText()
{
    ShownLabel s;
    // Markup in the text stays plain text: the tags are shown character for character instead of
    // being rendered.
    s.label->showText("<h1>big</h1><img src=\"file:///etc/x.png\">");
    QCOMPARE(s.label->textFormat(), Qt::PlainText);
    QCOMPARE(s.label->text(), QString("<h1>big</h1><img src=\"file:///etc/x.png\">"));
}

void TestTimerLabel::showTextDoesNotShow()
{
    ShownLabel s;
    // showText only sets the text and the size; making the label visible is left to show().
    s.label->showText("hello");
    QVERIFY(!s.label->isVisible());
}

void TestTimerLabel::hidesOnFifthTickAfterShow()
{
    ShownLabel s;
    // Ticks before the label is shown do not count: show() starts again from 0, four ticks keep it
    // visible and the fifth hides it.
    s.tick(3);
    s.label->showText("code");
    s.label->show();
    QCOMPARE(s.label->ticks(), 0);
    s.tick(4);
    QVERIFY(s.label->isVisible());
    s.tick(1);
    QVERIFY(!s.label->isVisible());
}

void TestTimerLabel::newTextWhileVisibleKeepsCount()
{
    ShownLabel s;
    s.label->showText("first");
    s.label->show();
    s.tick(3);
    // A second message 3.5 s after the first: no show event, so it goes with the first one's tick.
    s.label->showText("second");
    s.label->show();
    QCOMPARE(s.label->ticks(), 3);
    s.tick(1);
    QVERIFY(s.label->isVisible());
    s.tick(1);
    QVERIFY(!s.label->isVisible());
}

void TestTimerLabel::ticksWhileHiddenAreForgottenOnShow()
{
    ShownLabel s;
    // Seven ticks while hidden change nothing, and the next show() sets the count back to 0.
    s.tick(7);
    QVERIFY(!s.label->isVisible());
    s.label->show();
    QCOMPARE(s.label->ticks(), 0);
    s.tick(4);
    QVERIFY(s.label->isVisible());
}

void TestTimerLabel::rendersTextOnGreyBackground()
{
    ShownLabel s;
    // A black host makes the label's see-through grey blend with a known colour, so the expected
    // shade can be worked out.
    s.host.setStyleSheet("background:#000000;");
    s.label->showText(QStringLiteral("https://example.com\n扫码"));
    s.label->move(100, 100);
    s.label->show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.host));
    const QImage img = s.host.grab().toImage();
    testsupport::keepScreenshot(img, "timerlabel");
    const QRect r = s.label->geometry();
    // Light grey, two thirds opaque over black: the top row near 0xf6 * 2/3.
    const QColor top = img.pixelColor(r.left() + 10, r.top() + 2);
    QVERIFY2(near(top, QColor(164, 164, 166), 12), qPrintable(top.name()));
    // Red and blue stay close, so the background is grey and not tinted.
    QVERIFY(qAbs(top.red() - top.blue()) < 8);
    // Some dark text pixels inside the label.
    int dark = 0;
    // Scans the inside of the label, 4 px in from each edge, and counts the pixels darker than
    // grey level 60 as text.
    for (int y = r.top() + 4; y < r.bottom() - 4; ++y)
        for (int x = r.left() + 4; x < r.right() - 4; ++x)
            dark += qGray(img.pixel(x, y)) < 60;
    QVERIFY(dark > 20);
}

QTEST_MAIN(TestTimerLabel)
#include "tst_timerlabel.moc"

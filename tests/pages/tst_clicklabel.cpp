// The number label: a left press reports the text read as a decimal number; other buttons report
// nothing, and the press still reaches the label's parent as a plain label's would.
#include "pages/clicklabel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts the presses that come through to the label's parent.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

class TestClickLabel : public QObject {
    Q_OBJECT
private slots:
    void pressReportsNumber_data();
    void pressReportsNumber();
    void pressStillReachesParent();
};

void TestClickLabel::pressReportsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("reported");
    QTest::newRow("left on 12") << "12" << int(Qt::LeftButton) << QList<int>{12};
    QTest::newRow("left on 5") << "5" << int(Qt::LeftButton) << QList<int>{5};
    QTest::newRow("left on leading zero is decimal") << "010" << int(Qt::LeftButton) << QList<int>{10};
    QTest::newRow("left on hex text is no number") << "0x1f" << int(Qt::LeftButton) << QList<int>{0};
    QTest::newRow("left on words") << "abc" << int(Qt::LeftButton) << QList<int>{0};
    QTest::newRow("left on empty") << "" << int(Qt::LeftButton) << QList<int>{0};
    QTest::newRow("right on 12") << "12" << int(Qt::RightButton) << QList<int>{};
    QTest::newRow("middle on 12") << "12" << int(Qt::MiddleButton) << QList<int>{};
}

void TestClickLabel::pressReportsNumber()
{
    QFETCH(QString, text);
    QFETCH(int, button);
    QFETCH(QList<int>, reported);
    clickLabel label;
    label.setText(text);
    label.resize(100, 60);
    QSignalSpy spy(&label, &clickLabel::clicked);
    QTest::mousePress(&label, Qt::MouseButton(button), Qt::NoModifier, QPoint(50, 30));
    QList<int> got;
    for (const QList<QVariant>& args : spy)
        got << args.at(0).toInt();
    QCOMPARE(got, reported);
}

void TestClickLabel::pressStillReachesParent()
{
    // QLabel ignores a press, so the parent receives it: the number label must not swallow it.
    PressCounter parent;
    auto* label = new clickLabel(&parent);
    label->setText("7");
    label->resize(100, 60);
    QSignalSpy spy(label, &clickLabel::clicked);
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(parent.presses, 1);
}

QTEST_MAIN(TestClickLabel)
#include "tst_clicklabel.moc"

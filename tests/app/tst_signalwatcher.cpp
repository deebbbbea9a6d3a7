// Ending signals reach the event loop as a Qt signal instead of ending the process.

#include "app/signalwatcher.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class TestSignalWatcher : public QObject {
    Q_OBJECT

private slots:
    void endingSignalsArriveInTheEventLoop_data();
    void endingSignalsArriveInTheEventLoop();
};

void TestSignalWatcher::endingSignalsArriveInTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSignalWatcher::endingSignalsArriveInTheEventLoop()
{
    QFETCH(int, signalNumber);
    SignalWatcher watcher;
    QSignalSpy spy(&watcher, &SignalWatcher::quitRequested);
    // Twice: the handler stays installed after the first one.
    for (int i = 1; i <= 2; ++i) {
        QCOMPARE(std::raise(signalNumber), 0);
        // Nothing is emitted from inside the handler: only the event loop delivers it.
        QCOMPARE(spy.size(), i - 1);
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.size(), i);
        QCOMPARE(spy.last().first().toInt(), signalNumber);
    }
}

QTEST_GUILESS_MAIN(TestSignalWatcher)
#include "tst_signalwatcher.moc"

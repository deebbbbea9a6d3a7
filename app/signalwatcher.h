#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session logging out, a kill from a script, Ctrl+C) into a
// Qt signal on the thread that made the watcher, so the program can end the way its own exit
// entry does instead of dying with a capture half written. The signal handler only writes one
// byte into a socket pair; everything else happens in the event loop. One watcher at a time;
// it puts the default handlers back when it goes. Does nothing where there are no such signals.
class SignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void quitRequested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};

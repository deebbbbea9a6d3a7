/*
 * Catches SIGTERM, SIGINT and SIGHUP on Unix and passes each signal's number through a socket
 * pair. The handler writes the number as a byte, the notifier on the other end wakes the event
 * loop, and readSignals drains every waiting byte into quitRequested. The pair sits in file-scope
 * globals because the handler can reach nothing else.
 */
#include "signalwatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// [0] is written by the handler, [1] read by the notifier.
int g_pair[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // write can change errno, and restoring it leaves the interrupted code's errno as it was.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pipe full a request is already waiting, so a lost byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    // A second watcher finds g_pair already set and installs nothing. It never emits, and its
    // destructor returns at once.
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0) {
        qDebug() << "SignalWatcher: no socket pair, signals keep their default action";
        return;
    }
    ::fcntl(g_pair[0], F_SETFL, ::fcntl(g_pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_pair[1], F_SETFL, ::fcntl(g_pair[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignals);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    if (!m_notifier)
        return;
    // The default handlers go back before the pair closes, so a late signal finds no handler
    // writing to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void SignalWatcher::readSignals()
{
    unsigned char byte = 0;
    // Reads until the non-blocking end is empty, so several signals that arrive together each emit
    // once.
    while (::read(g_pair[1], &byte, 1) == 1) {
        qDebug() << "SignalWatcher::readSignals signal = " << int(byte);
        emit quitRequested(int(byte));
    }
}

#else

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {}
SignalWatcher::~SignalWatcher() = default;
void SignalWatcher::readSignals() {}

#endif

#include "mainwindow.h"
#include "qttranslations.h"
#include "signalwatcher.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    installQtTranslations(app);
    // Before the window: a signal that arrives while it is built waits for the event loop.
    SignalWatcher exitSignals;
    int result = 0;
    {
        MainWindow window;
        // Ended from outside, the program closes as its exit entry does, finishing pending work.
        QObject::connect(&exitSignals, &SignalWatcher::quitRequested, &window, [&window] { window.exitApp(); });
        window.show();
        result = app.exec();
    }
    return result;
}

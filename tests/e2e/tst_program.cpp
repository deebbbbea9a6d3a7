// The program itself, started as a user starts it, on the display the tests run on.

#include "app/mainwindow.h"
#include "pages/menuwidget.h"
#include "pages/panelwidget.h"
#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QLayout>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <xcb/xcb.h>

using namespace testsupport;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// Asks every mapped window of process pid to close, as a window manager's close button does.
int closeWindowsOf(qint64 pid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 0;
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    int closed = 0;
    QList<xcb_window_t> todo{xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
    while (!todo.isEmpty()) {
        const xcb_window_t w = todo.takeFirst();
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        xcb_get_window_attributes_reply_t* attr =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        if (prop && prop->format == 32 && prop->value_len == 1 && attr
            && attr->map_state == XCB_MAP_STATE_VIEWABLE
            && *static_cast<uint32_t*>(xcb_get_property_value(prop)) == uint32_t(pid)) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = w;
            ev.type = protocols;
            ev.data.data32[0] = deleteWindow;
            ev.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
            ++closed;
        }
        free(prop);
        free(attr);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                todo << children[i];
            free(tree);
        }
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return closed;
}

QColor screenColourAt(const QPoint& p)
{
    return QColor(QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixel(0, 0));
}

// Beside the icon of the tool bar's last button, the save button, at the screen's bottom right.
QPoint saveTileOn(const QRect& screen)
{
    return QPoint(screen.right() - 8, (screen.height() - screen.height() / 13 + screen.height()) / 2);
}

// The window covers the screen although no window manager runs here: the picture fills its middle
// and the tool bar lies along its bottom (the save button's translucent tile over the blackboard
// green). The camera's colours pass through YUV on their way to the screen: allow for that.
bool coversTheScreen(const QColor& picture)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return near(screenColourAt(screen.center()), picture, 64)
        && near(screenColourAt(saveTileOn(screen)), QColor(144, 170, 157), 16);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void showsTheCameraPictureAndExitsCleanly();
    void startsWithoutTheCameraLibrary();
    void menuExitEndsTheProgram();

private:
    // Starts the program at path with a private home, waits for colour in its window (and for
    // alsoSeen, when given), closes it.
    void runProgram(const QString& path, const QColor& colour, QByteArray* log,
                    const std::function<bool()>& alsoSeen = {});
};

void TestProgram::runProgram(const QString& program, const QColor& colour, QByteArray* log,
                             const std::function<bool()>& alsoSeen)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(".config");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));

    QDeadlineTimer deadline(30000);
    while (!coversTheScreen(colour) && !deadline.hasExpired())
        QTest::qWait(50);
    *log = process.readAll();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QByteArray seen = screenColourAt(screen.center()).name().toLatin1() + " "
        + screenColourAt(saveTileOn(screen)).name().toLatin1() + "\n" + *log;
    QVERIFY2(coversTheScreen(colour), seen.constData());
    QVERIFY(process.state() == QProcess::Running);
    if (alsoSeen)
        QVERIFY(QTest::qWaitFor(alsoSeen, 30000));

    // Closing has a side effect: ask once, then wait for the program to end.
    QVERIFY(closeWindowsOf(process.processId()) > 0);
    QVERIFY(process.waitForFinished(20000));
    *log += process.readAll();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestProgram::showsTheCameraPictureAndExitsCleanly()
{
    QTemporaryDir dir;
    QImage magenta(640, 480, QImage::Format_RGB888);
    magenta.fill(QColor(255, 0, 255));
    const QString source = dir.path() + "/magenta.png";
    QVERIFY(magenta.save(source));
    ScopedEnv camera("REZERUDUD_SOURCE", source.toLocal8Bit());

    QByteArray log;
    runProgram(QCoreApplication::applicationDirPath() + "/quenrow", QColor(255, 0, 255), &log);
    QVERIFY2(log.contains("camera count =  1"), log.constData());
}

void TestProgram::startsWithoutTheCameraLibrary()
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/quenrow";
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/quenrow", program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    QByteArray log;
    // No camera: the live view shows the blackboard colour, and a light sign in its upper
    // middle says so.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint signTop(screen.center().x(), screen.height() / 4 - 24);
    runProgram(program, QColor(9, 96, 57), &log, [&] {
        const QColor c = screenColourAt(signTop);
        return c.red() > 150 && c.green() > 150 && c.blue() > 150;
    });
    QVERIFY2(log.contains("camera count =  0"), log.constData());
    QVERIFY2(log.contains("CCamWrap::loadBarcodeLib() = false"), log.constData());
}

void TestProgram::menuExitEndsTheProgram()
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed (scripts/setup.sh installs it)");

    QTemporaryDir home;
    QDir(home.path()).mkpath(".config");
    const QColor magenta(255, 0, 255);
    QImage picture(640, 480, QImage::Format_RGB888);
    picture.fill(magenta);
    QVERIFY(picture.save(home.path() + "/magenta.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("REZERUDUD_SOURCE", home.path() + "/magenta.png");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationDirPath() + "/quenrow", QStringList());
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));

    // The window covers the screen; its tool bar, laid out here the same way, tells where the menu
    // button lies.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int W = screen.width(), H = screen.height();
    const QRect bar = toolBarGeometry(W, H);
    PanelWidget panel;
    panel.setGeometry(bar);
    panel.layout()->activate();
    QWidget* menuButton = panel.findChild<QWidget*>("pushButtonMenu");
    QVERIFY(menuButton);
    const QPoint menuAt = bar.topLeft() + menuButton->geometry().center();
    // The menu likewise, at the size the window gives it, tells where its exit entry lies.
    const QRect menuPlace = popupGeometry(PopupPage::Menu, W, H, QPoint(), bar.y());
    MenuWidget menu;
    menu.setGeometry(menuPlace);
    menu.layout()->activate();
    QWidget* exitEntry = menu.findChild<QWidget*>("pushButtonExit");
    QVERIFY(exitEntry);
    const QPoint exitAt = menuPlace.topLeft() + exitEntry->mapTo(&menu, exitEntry->rect().center());

    // The program is up once the camera's picture is on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(coversTheScreen(magenta), 30000);
    QVERIFY(process.state() == QProcess::Running);
    const QColor beforeMenu = screenColourAt(exitAt);

    auto click = [&xdotool](QPoint p) {
        return QProcess::execute(xdotool, {"mousemove", QString::number(p.x()), QString::number(p.y()),
                                           "click", "1"}) == 0;
    };
    QVERIFY(click(menuAt));
    // The menu is up when its exit entry's face replaces what lay there.
    QTRY_VERIFY_WITH_TIMEOUT(!near(screenColourAt(exitAt), beforeMenu, 30), 10000);
    QVERIFY(click(exitAt));

    const bool ended = process.waitForFinished(20000);
    const QByteArray log = process.readAll();
    QVERIFY2(ended, log.constData());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"

// The camera commands as calls on the camera library, and the settings page they fill, against a
// library that writes every call down (recordcam.c), loaded from this executable's folder.

#include "app/mainwindow.h"
#include "pages/panelwidget.h"
#include "pages/timerlabel.h"
#include "pages/settingwidget.h"
#include "views/yuvwidget.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Every library call in the order reported; init clears it before the window is built, so the
// startup calls are still here for the first test to read.
QStringList g_calls;

// Swapping with an empty list hands back everything recorded since the last take and restarts the
// record empty, so each comparison sees only the calls of one step.
QStringList takeCalls()
{
    QStringList calls;
    calls.swap(g_calls);
    return calls;
}

// The combo box's item texts in order, for comparing a whole list at once.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The library calls of opening camera c: callbacks, frame size at index r, the resolution list.
QStringList openCalls(int c, int r, int count)
{
    // Opening at index 0, setting both callbacks, reading the frame size at r, then the count and
    // every width and height pair. For example, openCalls(1, 0, 2) gives 6 + 4 = 10 entries.
    QStringList calls = {QString("fnOpenCamera(%1,0)").arg(c), QString("fnSetVideoCB(%1,cb)").arg(c),
                         QString("fnSetVideoArrivalCB(%1,cb)").arg(c),
                         QString("fnGetResWidth(%1,%2)").arg(c).arg(r),
                         QString("fnGetResHeight(%1,%2)").arg(c).arg(r),
                         QString("fnGetResCount(%1)").arg(c)};
    for (int k = 0; k < count; ++k)
        calls << QString("fnGetResWidth(%1,%2)").arg(c).arg(k) << QString("fnGetResHeight(%1,%2)").arg(c).arg(k);
    return calls;
}

// For brightness (1) and then contrast (2): minimum, maximum, then valueQuery, which is 4 for the
// defaults or 5 for the current value, giving six calls in all.
QStringList procAmpReads(int c, int valueQuery)
{
    QStringList calls;
    for (int p : {1, 2})
        for (int q : {1, 2, valueQuery})
            calls << QString("fnGetVideoProcAmp(%1,%2,%3)").arg(c).arg(p).arg(q);
    return calls;
}

} // namespace

// extern "C" keeps the name unmangled so that it matches the C library's declaration, and
// Q_DECL_EXPORT makes it visible to the dynamically loaded library.
extern "C" Q_DECL_EXPORT void recordcam_record(const char* call)
{
    g_calls << QString::fromUtf8(call);
}

using Command = std::function<void(MainWindow*)>;
// Registering the std::function type lets a command be stored in a QTest data column.
Q_DECLARE_METATYPE(Command)

class TestCameraCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupFillsTheSettingsPage();
    void commandSequences_data();
    void commandSequences();
    void highDefinitionAndBackSwitchTheColourSpace();
    void cameraChangeResetsThePage();
    void streamChangeKeepsTheChosenResolutionAndTellsTheMode();
    void defaultButtonMovesTheSlidersAndTheCamera();
    void pageControlsReachTheCamera();
    void focusRunsItsSequenceOnATimer();
    void recordingWithoutFfmpegTurnsTheButtonBack();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindow> m_window;

    // Controls are found on the settings page by object name, so a renamed widget fails the
    // lookup.
    SettingWidget* page() { return m_window->settingWidget(); }
    template <typename T>
    T* control(const char* name)
    {
        return child<T>(page(), name);
    }
};

// The temporary home comes before the window, so startup reads and writes settings there, and the
// clear comes before construction, so the startup calls are kept.
void TestCameraCommands::init()
{
    m_home.reset(new TempHome);
    g_calls.clear();
    m_window.reset(new MainWindow);
}

void TestCameraCommands::cleanup()
{
    // The window goes first, in reverse of init, while its home folder still exists.
    m_window.reset();
    m_home.reset();
}

void TestCameraCommands::startupFillsTheSettingsPage()
{
    const QStringList calls = takeCalls();
    // Startup opens camera 0 at index 0, the same calls openCalls describes.
    QVERIFY(calls.contains("fnOpenCamera(0,0)"));
    // Filling the page gives no command back: nothing is written to the camera.
    for (const QString& call : calls)
        QVERIFY2(!call.startsWith("fnSet") || call.startsWith("fnSetVideo"), qPrintable(call));

    QCOMPARE(items(control<QComboBox>("comboBoxCam")), QStringList({"展台甲", "展台乙"}));
    // The entries come from the library's width and height formulas for camera 0, indices 0 to 2.
    QCOMPARE(items(control<QComboBox>("comboBoxRes")), QStringList({"1000x100", "1001x101", "1002x102"}));
    QCOMPARE(control<QComboBox>("comboBoxRes")->currentIndex(), 0);
    QCOMPARE(items(control<QComboBox>("comboBoxMic")), QStringList({"Mic (USB Audio)", "Line In"}));
    QCOMPARE(m_window->micName(), QString("Mic (USB Audio)"));

    auto* brightness = control<QSlider>("horizontalSliderBrightness");
    // The range and value come from fnGetVideoProcAmp: property 1, camera 0 gives a base of 1000,
    // so the minimum is +1, the maximum +90 and the current value +50.
    QCOMPARE(brightness->minimum(), 1001);
    QCOMPARE(brightness->maximum(), 1090);
    QCOMPARE(brightness->value(), 1050);
    auto* contrast = control<QSlider>("horizontalSliderContrast");
    QCOMPARE(contrast->minimum(), 2001);
    QCOMPARE(contrast->maximum(), 2090);
    QCOMPARE(contrast->value(), 2050);
    // The default save folder lies under the temporary home's documents folder.
    QCOMPARE(page()->savePath(), m_home->documents() + "/Pivotrium");
}

void TestCameraCommands::commandSequences_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("expected");

    // Choosing the camera that is already open reaches the library not at all.
    QTest::newRow("camera already open") << Command([](MainWindow* w) { w->changeCamera(0); }) << QStringList();
    // The frame size is read before the index goes back to 0.
    QTest::newRow("other camera")
        << Command([](MainWindow* w) { w->changeCamera(1); })
        << QStringList{"fnCloseCamera(0)"} + openCalls(1, 0, 2);
    QTest::newRow("resolution already chosen")
        << Command([](MainWindow* w) { w->changeResolution(0); }) << QStringList();
    QTest::newRow("other resolution")
        << Command([](MainWindow* w) { w->changeResolution(2); })
        << QStringList{"fnGetResWidth(0,2)", "fnGetResHeight(0,2)", "fnSetResolution(0,2)"};
    // The window starts in high speed, so asking for it again makes no call.
    QTest::newRow("high speed at start-up") << Command([](MainWindow* w) { w->setHMode(false); }) << QStringList();
    // Reopened at the size the page shows, and told the picture mode the page goes back to.
    QTest::newRow("high definition")
        << Command([](MainWindow* w) { w->setHMode(true); })
        << QStringList{"fnCloseCamera(0)", "fnSetDefaultColorSpace(0,0)", "fnGetResCount(0)", "fnSetResolution(0,0)"}
            + openCalls(0, 0, 3) + QStringList{"fnSetVideoProcAmp(0,5,0,0)"} + procAmpReads(0, 5);
    QTest::newRow("brightness") << Command([](MainWindow* w) { w->setBrightness(1077); })
                                << QStringList{"fnSetVideoProcAmp(0,1,1077,0)"};
    QTest::newRow("contrast") << Command([](MainWindow* w) { w->setContrast(2003); })
                              << QStringList{"fnSetVideoProcAmp(0,2,2003,0)"};
    QTest::newRow("picture mode") << Command([](MainWindow* w) { w->setMode(true); })
                                  << QStringList{"fnSetVideoProcAmp(0,5,0,0)"};
    // Text mode reads property 5's default (query 4, 5 * 1000 + 40 = 5040) and writes it back.
    QTest::newRow("text mode writes the default")
        << Command([](MainWindow* w) { w->setMode(false); })
        << QStringList{"fnGetVideoProcAmp(0,5,4)", "fnSetVideoProcAmp(0,5,5040,0)"};
    // The camera takes the defaults too, so its picture matches the sliders.
    QTest::newRow("default")
        << Command([](MainWindow* w) { w->setDefault(); })
        << procAmpReads(0, 4) + QStringList{"fnSetVideoProcAmp(0,1,1040,0)", "fnSetVideoProcAmp(0,2,2040,0)"};
    QTest::newRow("property dialog") << Command([](MainWindow* w) { w->showCameraProperty(); })
                                     << QStringList{"fnShowVideoProp(0)"};
    // 5 * 1000 + 0 * 100 + 50 = 5050, read with query 5, the current value.
    QTest::newRow("mode value") << Command([](MainWindow* w) { QCOMPARE(w->getModeValue(), 5050); })
                                << QStringList{"fnGetVideoProcAmp(0,5,5)"};
    // Counting may number the cameras afresh: the names tell the window where its camera is.
    QTest::newRow("camera count") << Command([](MainWindow* w) { QCOMPARE(w->cameraCount(), 2); })
                                  << QStringList{"fnGetCameraCount()", "fnGetDevName(0)", "fnGetDevName(1)"};
}

void TestCameraCommands::commandSequences()
{
    QFETCH(Command, command);
    QFETCH(QStringList, expected);
    // Drops the startup calls so that only the command's own calls are compared.
    takeCalls();
    command(m_window.get());
    QCOMPARE(takeCalls(), expected);
}

void TestCameraCommands::highDefinitionAndBackSwitchTheColourSpace()
{
    m_window->setHMode(true);
    QVERIFY(takeCalls().contains("fnSetDefaultColorSpace(0,0)"));
    // A second request for the mode already in force makes no call.
    m_window->setHMode(true);
    QCOMPARE(takeCalls(), QStringList());
    m_window->setHMode(false);
    QVERIFY(takeCalls().contains("fnSetDefaultColorSpace(0,1)"));
}

void TestCameraCommands::cameraChangeResetsThePage()
{
    // The stream first: reopening the camera turns grey and mirror off.
    for (const char* name : {"pushButtonhd", "pushButtonZoomin", "pushButtonmirron", "pushButtonGrayon",
                             "pushButtontxt"})
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    // The live view's grey flag is read directly, to show the grey button reached the view.
    QVERIFY(m_window->liveView()->m_gray.load());
    QVERIFY(control<QAbstractButton>("pushButtonhd")->isChecked());
    takeCalls();

    control<QComboBox>("comboBoxCam")->setCurrentIndex(1);
    QCOMPARE(takeCalls(), QStringList{"fnCloseCamera(0)"} + openCalls(1, 0, 2));
    for (const char* name : {"pushButtonZoomout", "pushButtonmirroff", "pushButtonGrayoff", "pushButtonhs",
                             "pushButtonimg"})
        QVERIFY2(control<QAbstractButton>(name)->isChecked(), name);
    QVERIFY(!m_window->liveView()->m_gray.load());
    QCOMPARE(items(control<QComboBox>("comboBoxRes")), QStringList({"2000x200", "2001x201"}));
    QCOMPARE(control<QComboBox>("comboBoxRes")->currentIndex(), 0);
    // The sliders keep what was read from the first camera.
    QCOMPARE(control<QSlider>("horizontalSliderBrightness")->maximum(), 1090);

    // The page shows high speed, and the high-definition button really switches the new camera.
    QTest::mouseClick(control<QAbstractButton>("pushButtonhd"), Qt::LeftButton);
    QVERIFY(takeCalls().contains("fnSetDefaultColorSpace(1,0)"));
}

void TestCameraCommands::streamChangeKeepsTheChosenResolutionAndTellsTheMode()
{
    control<QComboBox>("comboBoxRes")->setCurrentIndex(2);
    QVERIFY(takeCalls().contains("fnSetResolution(0,2)"));
    QTest::mouseClick(control<QAbstractButton>("pushButtontxt"), Qt::LeftButton);
    takeCalls();
    QTest::mouseClick(control<QAbstractButton>("pushButtonhd"), Qt::LeftButton);
    // The library is told the size before the open, so it cannot stream another one.
    const QStringList calls = takeCalls();
    QVERIFY(calls.indexOf("fnSetResolution(0,2)") >= 0);
    // Comparing indices checks order within one list: the resolution call must come before the
    // open.
    QVERIFY(calls.indexOf("fnSetResolution(0,2)") < calls.indexOf("fnOpenCamera(0,0)"));
    QCOMPARE(control<QComboBox>("comboBoxRes")->currentIndex(), 2);
    // The page goes back to picture mode, and so does the camera.
    QVERIFY(control<QAbstractButton>("pushButtonimg")->isChecked());
    QVERIFY(calls.indexOf("fnSetVideoProcAmp(0,5,0,0)") > calls.indexOf("fnOpenCamera(0,0)"));

    // Every entry is a change now, the first one too.
    for (int k : {0, 1, 2}) {
        control<QComboBox>("comboBoxRes")->setCurrentIndex(k);
        // Filtered to resolution calls only, since choosing an entry may also read frame sizes.
        QCOMPARE(takeCalls().filter("fnSetResolution"), QStringList{QString("fnSetResolution(0,%1)").arg(k)});
    }
}

void TestCameraCommands::defaultButtonMovesTheSlidersAndTheCamera()
{
    auto* brightness = control<QSlider>("horizontalSliderBrightness");
    auto* contrast = control<QSlider>("horizontalSliderContrast");
    takeCalls();
    // Each slider change goes to the camera at once as one property write with flag 0.
    brightness->setValue(1080);
    contrast->setValue(2010);
    QCOMPARE(takeCalls(), QStringList({"fnSetVideoProcAmp(0,1,1080,0)", "fnSetVideoProcAmp(0,2,2010,0)"}));

    QTest::mouseClick(control<QAbstractButton>("pushButtonDefault"), Qt::LeftButton);
    QCOMPARE(brightness->value(), 1040);
    QCOMPARE(contrast->value(), 2040);
    QCOMPARE(takeCalls(), procAmpReads(0, 4) + QStringList({"fnSetVideoProcAmp(0,1,1040,0)",
                                                             "fnSetVideoProcAmp(0,2,2040,0)"}));
}

void TestCameraCommands::pageControlsReachTheCamera()
{
    takeCalls();
    QTest::mouseClick(control<QAbstractButton>("pushButtontxt"), Qt::LeftButton);
    QTest::mouseClick(control<QAbstractButton>("pushButtonimg"), Qt::LeftButton);
    QTest::mouseClick(control<QAbstractButton>("pushButtonCamProp"), Qt::LeftButton);
    QCOMPARE(takeCalls(), QStringList({"fnGetVideoProcAmp(0,5,4)", "fnSetVideoProcAmp(0,5,5040,0)",
                                       "fnSetVideoProcAmp(0,5,0,0)", "fnShowVideoProp(0)"}));
    control<QComboBox>("comboBoxMic")->setCurrentIndex(1);
    QCOMPARE(m_window->micName(), QString("Line In"));
}

void TestCameraCommands::focusRunsItsSequenceOnATimer()
{
    takeCalls();
    QElapsedTimer clock;
    clock.start();
    // The command reads focus (property 7) and sets it to manual at the value read, 40 for camera
    // 0, before it returns; the switch back with flag 1 comes later.
    m_window->autoFocus();
    // The command returns at once, with the focus set to manual at its current value.
    QCOMPARE(g_calls, QStringList({"fnGetCameraProp(0,7)", "fnSetCameraProp(0,40,7,0)"}));
    // Only the focus calls: the window's check for a picture may read the camera list meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(g_calls.filter("CameraProp").size(), 3, 20000);
    // The last focus call arrives only after at least 790 ms, so it comes from a timer and not
    // from the command itself.
    QVERIFY2(clock.elapsed() >= 790, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(g_calls.filter("CameraProp").last(), QString("fnSetCameraProp(0,40,7,1)"));
}

void TestCameraCommands::recordingWithoutFfmpegTurnsTheButtonBack()
{
    // This folder holds the camera library but no ffmpeg.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ffmpeg"));
    // The record button lives on the panel widget, not on the settings page.
    auto* record = m_window->panelWidget()->findChild<QAbstractButton*>("pushButtonRecord");
    QTest::mouseClick(record, Qt::LeftButton);
    // Once recording fails, the button's text goes back to its starting label.
    QTRY_COMPARE_WITH_TIMEOUT(record->text(), QString("录像"), 20000);
    auto* tip = m_window->findChild<timerLabel*>();
    QVERIFY(tip && tip->isVisible());
    QCOMPARE(tip->text(), QString("录像失败：找不到录像程序 ffmpeg"));
}

QTEST_MAIN(TestCameraCommands)
#include "tst_cameracommands.moc"

// The settings page: alone under a window that writes its commands down, and in the main window
// on the simulated camera, whose picture the brightness and contrast sliders really change.

#include "app/mainwindow.h"
#include "app/placement.h"
#include "pages/panelwidget.h"
#include "pages/settingwidget.h"
#include "views/yuvwidget.h"
#include "recordingcommands.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Every control on the page is reached by its object name, so renaming a button in the form breaks
// each test that names it here.
QAbstractButton* button(QWidget* page, const char* name)
{
    return child<QAbstractButton>(page, name);
}

// Collects each entry's text in index order so a whole combo box can be checked with one QCOMPARE;
// an empty box gives an empty list.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The button a fresh page has checked in each pair: zoom out, mirror off, grey off, the high-speed
// stream and picture mode. startsWithTheDefaultOptions checks these on a new page, and
// resetOptionsGoBackToTheDefaults checks them after resetAllOptions.
const char* const kOptionDefaults[] = {"pushButtonZoomout", "pushButtonmirroff", "pushButtonGrayoff",
                                       "pushButtonhs", "pushButtonimg"};

// Receives the URLs the page opens instead of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in arrival order; openFolderOpensAFileUrl expects exactly one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler names this slot by the string "open", so it must stay a slot
    // taking a const QUrl&.
    void open(const QUrl& url) { urls << url; }
};

// A one-colour picture for the simulated camera, so every pixel of the view shows the same value.
QString writeGreyPicture(const QString& folder, int grey)
{
    // The size hardly matters: with one grey everywhere, any scaling still leaves the view's
    // centre pixel at the same value.
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(QColor(grey, grey, grey));
    const QString path = folder + "/grey.png";
    // The .png suffix picks the format; the returned path is what slidersChangeTheCamerasPicture
    // hands to the simulated camera as its source.
    image.save(path);
    return path;
}

} // namespace

using PageAction = std::function<void(SettingWidget*)>;
// Registers the std::function type so QTest::addColumn<PageAction> and QFETCH can carry an action
// in each data row.
Q_DECLARE_METATYPE(PageAction)

class TestSettingWidget : public QObject {
    Q_OBJECT

private slots:
    // QTest runs these private slots in declaration order, feeding each *_data slot's rows to the
    // slot of the same name.
    void startsWithTheDefaultOptions();
    void controlsGiveTheirCommands_data();
    void controlsGiveTheirCommands();
    void settersCallNothingBack();
    void resolutionListWithAnotherIndexChoosesIt_data();
    void resolutionListWithAnotherIndexChoosesIt();
    void resetOptionsGoBackToTheDefaults();
    void clearedCameraChoiceMakesEveryCameraAChoice();
    void withoutParentControlsCallNothing();
    void openFolderOpensAFileUrl();
    void openFolderWithoutAFileManagerSaysSo();
    void browseSetsTheFolderAndCancelKeepsIt();

    // From here on the tests build a whole MainWindow, with the simulated camera set up through
    // environment variables, instead of a lone page.
    void settingsButtonOpensThePageAboveIt();
    void labelsLegibleOverAnyPicture();
    void listsComeFromTheSimulatedCamera();
    void withoutCameraOnlyMicrophonesAreListed();
    void slidersChangeTheCamerasPicture_data();
    void slidersChangeTheCamerasPicture();

private:
    // A page parented to a RecordingCommands window, which writes each command the page gives into
    // calls as text such as "changeCamera(1)". The window is declared first, so it is built before
    // the page that takes it as parent.
    struct Recorded {
        RecordingCommands window;
        SettingWidget* page;
        Recorded() : page(new SettingWidget(&window))
        {
            // Two cameras, three resolutions and two microphones, each starting at index 0, so the
            // rows of controlsGiveTheirCommands have another index to move to.
            page->setCameraList({"A", "B"}, 0);
            page->setResolutionList({"1920x1080", "1280x720", "640x480"}, 0);
            page->setMicrophoneList({"Mic (USB Audio)", "Line In"}, 0);
            // Brightness spans -64..64 and contrast 0..100, matching what
            // listsComeFromTheSimulatedCamera expects from the simulated camera.
            page->setBrightnessRange(-64, 64, 0);
            page->setContrastRange(0, 100, 50);
            page->resize(768, 378);
            page->show();
            // Drops anything that filling and showing the page recorded, so each test sees only
            // the calls its own actions cause.
            window.calls.clear();
        }
    };
};

void TestSettingWidget::startsWithTheDefaultOptions()
{
    // No parent and no setters called, so the brightness slider still has the QSlider default
    // range of 0..99.
    SettingWidget page;
    QCOMPARE(page.windowTitle(), QString("参数设置"));
    for (const char* name : kOptionDefaults)
        QVERIFY2(button(&page, name)->isChecked(), name);
    QVERIFY(!button(&page, "pushButtonZoomin")->isChecked());
    QVERIFY(!button(&page, "pushButtonhd")->isChecked());
    auto* brightness = child<QSlider>(&page, "horizontalSliderBrightness");
    QCOMPARE(brightness->minimum(), 0);
    QCOMPARE(brightness->maximum(), 99);
    // isVisible is false for any widget that has never been shown, so the page must be shown
    // before the row checks mean anything.
    page.show();
    // The blackboard row is never seen.
    QVERIFY(!child<QWidget>(&page, "widget_7")->isVisible());
    // A visible neighbouring row shows the page was really shown, so the hidden blackboard row is
    // not hidden merely because nothing is visible.
    QVERIFY(child<QWidget>(&page, "widget_2")->isVisible());
}

void TestSettingWidget::controlsGiveTheirCommands_data()
{
    QTest::addColumn<PageAction>("action");
    QTest::addColumn<QStringList>("expected");
    // The captured name is a string literal, so the pointer outlives the data row that holds the
    // action.
    auto click = [](const char* name) {
        return PageAction([name](SettingWidget* p) { QTest::mouseClick(button(p, name), Qt::LeftButton); });
    };
    QTest::newRow("property") << click("pushButtonCamProp") << QStringList{"showCameraProperty()"};
    QTest::newRow("camera") << PageAction([](SettingWidget* p) {
        child<QComboBox>(p, "comboBoxCam")->setCurrentIndex(1);
    }) << QStringList{"changeCamera(1)"};
    QTest::newRow("resolution") << PageAction([](SettingWidget* p) {
        child<QComboBox>(p, "comboBoxRes")->setCurrentIndex(2);
    }) << QStringList{"changeResolution(2)"};
    // The page sends the microphone's text, not its index: index 1 of the Recorded list is "Line
    // In".
    QTest::newRow("microphone by name") << PageAction([](SettingWidget* p) {
        child<QComboBox>(p, "comboBoxMic")->setCurrentIndex(1);
    }) << QStringList{"setMicName(Line In)"};
    // -20 lies inside the -64..64 range that Recorded sets, so the slider takes it unclamped and
    // passes it on unchanged.
    QTest::newRow("brightness") << PageAction([](SettingWidget* p) {
        child<QSlider>(p, "horizontalSliderBrightness")->setValue(-20);
    }) << QStringList{"setBrightness(-20)"};
    QTest::newRow("contrast") << PageAction([](SettingWidget* p) {
        child<QSlider>(p, "horizontalSliderContrast")->setValue(70);
    }) << QStringList{"setContrast(70)"};
    QTest::newRow("zoom in") << click("pushButtonZoomin") << QStringList{"zoomIn()"};
    // Already checked, the button still zooms on every click.
    QTest::newRow("zoom out three times") << PageAction([](SettingWidget* p) {
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button(p, "pushButtonZoomout"), Qt::LeftButton);
    }) << QStringList{"zoomOut()", "zoomOut()", "zoomOut()"};
    QTest::newRow("mirror on, off") << PageAction([](SettingWidget* p) {
        QTest::mouseClick(button(p, "pushButtonmirron"), Qt::LeftButton);
        QTest::mouseClick(button(p, "pushButtonmirroff"), Qt::LeftButton);
    }) << QStringList{"setMirror(true)", "setMirror(false)"};
    QTest::newRow("grey on, off") << PageAction([](SettingWidget* p) {
        QTest::mouseClick(button(p, "pushButtonGrayon"), Qt::LeftButton);
        QTest::mouseClick(button(p, "pushButtonGrayoff"), Qt::LeftButton);
    }) << QStringList{"setGray(true)", "setGray(false)"};
    // High definition and high speed are the two sides of one setting: the hd button sends true
    // and the hs button sends false.
    QTest::newRow("high definition, high speed") << PageAction([](SettingWidget* p) {
        QTest::mouseClick(button(p, "pushButtonhd"), Qt::LeftButton);
        QTest::mouseClick(button(p, "pushButtonhs"), Qt::LeftButton);
    }) << QStringList{"setHMode(true)", "setHMode(false)"};
    // Text mode sends setMode(false) and picture mode setMode(true).
    QTest::newRow("text, picture") << PageAction([](SettingWidget* p) {
        QTest::mouseClick(button(p, "pushButtontxt"), Qt::LeftButton);
        QTest::mouseClick(button(p, "pushButtonimg"), Qt::LeftButton);
    }) << QStringList{"setMode(false)", "setMode(true)"};
    QTest::newRow("fit") << click("pushButtonFit") << QStringList{"fitView(true)"};
    QTest::newRow("default") << click("pushButtonDefault") << QStringList{"setDefault()"};
}

// Each row builds a fresh Recorded, so calls begins empty and must equal the expected list
// exactly, in order.
void TestSettingWidget::controlsGiveTheirCommands()
{
    QFETCH(PageAction, action);
    QFETCH(QStringList, expected);
    Recorded r;
    action(r.page);
    QCOMPARE(r.window.calls, expected);
}

// Every setter and both resets fill in the page without sending a command back to the window.
void TestSettingWidget::settersCallNothingBack()
{
    Recorded r;
    r.page->setCameraList({"C", "D", "E"}, 0);
    r.page->setResolutionList({"800x600"}, 0);
    r.page->setMicrophoneList({"X"}, 0);
    // Values outside the old range, and a value the slider must clamp.
    r.page->setBrightnessRange(1000, 2000, 1500);
    // The value 99 lies above the new maximum of 5, so the slider clamps it to 5, as checked
    // below.
    r.page->setContrastRange(-5, 5, 99);
    r.page->setSavePath("/somewhere else");
    r.page->resetAllOptions();
    r.page->resetImageOptions();
    // On failure the message lists whatever calls were recorded.
    QVERIFY2(r.window.calls.isEmpty(), qPrintable(r.window.calls.join(" ")));
    QCOMPARE(child<QSlider>(r.page, "horizontalSliderBrightness")->value(), 1500);
    QCOMPARE(child<QSlider>(r.page, "horizontalSliderContrast")->value(), 5);
    QCOMPARE(child<QLineEdit>(r.page, "lineEditPath")->text(), QString("/somewhere else"));
}

// Only an index inside the list and other than 0 is chosen with a command; 7 and -1 leave the box
// at index 0 and send nothing.
void TestSettingWidget::resolutionListWithAnotherIndexChoosesIt_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("index 2") << 2 << 2 << QStringList{"changeResolution(2)"};
    QTest::newRow("index 0") << 0 << 0 << QStringList();
    QTest::newRow("outside the list") << 7 << 0 << QStringList();
    QTest::newRow("negative") << -1 << 0 << QStringList();
}

void TestSettingWidget::resolutionListWithAnotherIndexChoosesIt()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(QStringList, expected);
    Recorded r;
    r.page->setResolutionList({"a", "b", "c", "d"}, index);
    QCOMPARE(child<QComboBox>(r.page, "comboBoxRes")->currentIndex(), current);
    QCOMPARE(r.window.calls, expected);
}

void TestSettingWidget::resetOptionsGoBackToTheDefaults()
{
    Recorded r;
    // The non-default button of each of the five pairs.
    const char* chosen[] = {"pushButtonZoomin", "pushButtonmirron", "pushButtonGrayon", "pushButtonhd",
                            "pushButtontxt"};
    for (const char* name : chosen)
        QTest::mouseClick(button(r.page, name), Qt::LeftButton);
    // Forgets the commands those clicks gave, so the final check covers only the two resets.
    r.window.calls.clear();

    r.page->resetImageOptions();
    // The stream keeps its choice.
    QVERIFY(button(r.page, "pushButtonhd")->isChecked());
    // The mode is not kept: the image reset puts picture mode back even though text was chosen.
    QVERIFY(button(r.page, "pushButtonimg")->isChecked());

    r.page->resetAllOptions();
    for (const char* name : kOptionDefaults)
        QVERIFY2(button(r.page, name)->isChecked(), name);
    for (const char* name : chosen)
        QVERIFY2(!button(r.page, name)->isChecked(), name);
    // Neither reset sends a command, although both change checked buttons.
    QVERIFY(r.window.calls.isEmpty());
}

void TestSettingWidget::clearedCameraChoiceMakesEveryCameraAChoice()
{
    Recorded r;
    r.page->setCameraList({"C", "D"}, 0);
    // The items stay but nothing is chosen, so picking any camera, index 0 included, counts as a
    // change.
    r.page->clearCameraChoice();
    auto* box = child<QComboBox>(r.page, "comboBoxCam");
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(items(box), QStringList({"C", "D"}));
    QVERIFY(r.window.calls.isEmpty());
    // The first camera too, which a refilled list would otherwise show as chosen already.
    box->setCurrentIndex(0);
    QCOMPARE(r.window.calls, QStringList{"changeCamera(0)"});
}

void TestSettingWidget::withoutParentControlsCallNothing()
{
    // Under a plain widget no command can be given; the controls still change.
    RecordingCommands window;
    // The recording window sits one level above the page's direct parent, so an empty call list
    // shows the page sends nothing past a plain parent.
    auto* plain = new QWidget(&window);
    auto* page = new SettingWidget(plain);
    page->setResolutionList({"a", "b"}, 1);
    for (const char* name : {"pushButtonZoomin", "pushButtonhd", "pushButtonCamProp", "pushButtonDefault",
                             "pushButtonFit"})
        QTest::mouseClick(button(page, name), Qt::LeftButton);
    child<QSlider>(page, "horizontalSliderBrightness")->setValue(5);
    QVERIFY(button(page, "pushButtonhd")->isChecked());
    // The index set through setResolutionList still holds with no receiver for its command.
    QCOMPARE(child<QComboBox>(page, "comboBoxRes")->currentIndex(), 1);
    QVERIFY2(window.calls.isEmpty(), qPrintable(window.calls.join(" ")));
}

void TestSettingWidget::openFolderOpensAFileUrl()
{
    UrlCatcher catcher;
    // Every file URL the page opens now reaches the catcher instead of the desktop.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    SettingWidget page;
    // Characters a URL would otherwise read as its own syntax.
    const QString folder = "/home/u/My Docs #1/Pivotrium?";
    page.setSavePath(folder);
    QTest::mouseClick(button(&page, "pushButtonOpen"), Qt::LeftButton);
    // Removed before the checks, because a failing QCOMPARE returns at once and would otherwise
    // leave the handler installed.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    QVERIFY(catcher.urls.first().isLocalFile());
    // Spaces, '#' and '?' come back intact, so the page built the URL from a local file path
    // rather than from parsed text.
    QCOMPARE(catcher.urls.first().toLocalFile(), folder);
}

void TestSettingWidget::openFolderWithoutAFileManagerSaysSo()
{
    // No program on the path can open a folder: the press must not go unanswered.
    QTemporaryDir nothing;
    QVERIFY(nothing.isValid());
    ScopedEnv path("PATH", QFile::encodeName(nothing.path()));
    RecordingCommands window;
    auto* page = new SettingWidget(&window);
    page->setSavePath("/home/u/Pivotrium");
    QTest::mouseClick(button(page, "pushButtonOpen"), Qt::LeftButton);
    // The failure is reported through showTipText with the folder named in the message.
    QCOMPARE(window.calls, QStringList{QStringLiteral("showTipText(无法打开文件夹 /home/u/Pivotrium)")});
}

void TestSettingWidget::browseSetsTheFolderAndCancelKeepsIt()
{
    TempHome home;
    const QString chosen = home.path() + "/other folder";
    QDir().mkpath(chosen);
    Recorded r;
    r.page->setSavePath(home.path());

    // Answers the folder dialog once it is up: accept with the chosen folder, or cancel.
    auto answer = [&](bool accept) {
        // The click blocks inside the dialog's own event loop, so the answer is queued to run once
        // that loop spins.
        QTimer::singleShot(0, [&, accept] {
            // Waits up to 20 seconds for the folder dialog to become the active modal widget.
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), 20000);
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!accept) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(chosen);
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();
        });
    };

    // Cancel first: the path and the line edit stay as they were, and no command is sent.
    answer(false);
    QTest::mouseClick(button(r.page, "pushButtonBrowse"), Qt::LeftButton);
    QCOMPARE(r.page->savePath(), home.path());
    QVERIFY(r.window.calls.isEmpty());

    // Accepting sets the path, shows it in the line edit and sends exactly one setSavePath command
    // carrying the folder.
    answer(true);
    QTest::mouseClick(button(r.page, "pushButtonBrowse"), Qt::LeftButton);
    QCOMPARE(r.page->savePath(), chosen);
    QCOMPARE(child<QLineEdit>(r.page, "lineEditPath")->text(), chosen);
    QCOMPARE(r.window.calls, QStringList{"setSavePath(" + chosen + ")"});
}

// ---- in the main window on the simulated camera ----

void TestSettingWidget::settingsButtonOpensThePageAboveIt()
{
    TempHome home;
    // No simulated camera, so only the tool bar and its pages are involved.
    ScopedEnv cameras("REZERUDUD_CAMERAS", "0");
    MainWindow window;
    // Once the window covers its screen it keeps the size given here.
    QTRY_COMPARE(window.geometry(), window.windowHandle()->screen()->geometry());
    window.resize(1280, 720);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Waits until the tool bar has settled where toolBarGeometry places it for a 1280 x 720
    // window.
    QTRY_COMPARE(window.panelWidget()->geometry(), toolBarGeometry(1280, 720));
    auto* settings = window.panelWidget()->findChild<QWidget*>("pushButtonSettings");
    QTest::mouseClick(settings, Qt::LeftButton);
    SettingWidget* page = window.settingWidget();
    QVERIFY(page->isVisible());
    const QRect b = settings->geometry();
    // The horizontal centre of the button, at the top edge of the tool bar.
    const QPoint at((b.left() + b.right()) / 2, window.panelWidget()->y());
    // 512 x 252 by the formula, too small for the controls: the page takes the room they need and
    // still stands on the tool bar under the button.
    QCOMPARE(page->geometry(),
             popupGeometry(PopupPage::Settings, 1280, 720, at, at.y(), page->minimumSizeHint()));
    QVERIFY(page->width() >= 512 && page->height() > 252);
    // QRect::bottom is top + height - 1, so the page's last row lies right above the tool bar's
    // first row.
    QCOMPARE(page->geometry().bottom(), at.y() - 1);
    QVERIFY(page->geometry().left() <= at.x() && page->geometry().right() >= at.x());
    // A click on the window itself closes it.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!page->isVisible());
}

namespace {
// A stand-in for the camera picture behind the page.
class Backdrop : public QWidget {
public:
    // Drawn stretched over the whole widget, so the page painted on top shows the picture through.
    QImage picture;
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(rect(), picture); }
};

// qGray weights the channels (r*11 + g*16 + b*5) / 32, giving 0..255.
int lightness(QRgb c)
{
    return qGray(c);
}
} // namespace

void TestSettingWidget::labelsLegibleOverAnyPicture()
{
    Backdrop backdrop;
    backdrop.resize(900, 500);
    // A child of the backdrop, so grabbing the backdrop composes the page over the picture.
    SettingWidget page(&backdrop);
    page.setGeometry(50, 50, 768, 378);
    QImage white(backdrop.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(backdrop.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    // The busiest picture there is: every pixel random.
    const QImage busy = noisePicture(backdrop.width(), backdrop.height()).convertToFormat(QImage::Format_RGB32);
    auto shotOver = [&](const QImage& picture) {
        backdrop.picture = picture;
        return backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage overWhite = shotOver(white), overBlack = shotOver(black), overBusy = shotOver(busy);

    // The picture stays visible behind the page: what lies behind changes what the page shows.
    const QPoint blank = page.mapTo(&backdrop, QPoint(page.width() / 2, page.height() - 2));
    // A gap of at least 40 between the white and the black shots shows the page lets the picture
    // through.
    QVERIFY2(lightness(overWhite.pixel(blank)) - lightness(overBlack.pixel(blank)) >= 40,
             qPrintable(QString("%1 over white, %2 over black")
                            .arg(lightness(overWhite.pixel(blank)))
                            .arg(lightness(overBlack.pixel(blank)))));
    keepScreenshot(overBusy, "settings-over-a-busy-picture");

    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    int checked = 0;
    for (QLabel* label : labels) {
        // Hidden or blank labels have no text to read and are skipped.
        if (!label->isVisibleTo(&page) || label->text().trimmed().isEmpty())
            continue;
        ++checked;
        // The label's box in backdrop coordinates, where the shots were taken.
        const QRect r(label->mapTo(&backdrop, QPoint(0, 0)), label->size());
        for (const QImage* shot : {&overWhite, &overBusy}) {
            // Text pixels against the darkest and the lightest the backdrop reaches under the
            // label: light text over a dark panel, whatever lies behind. A label stands close
            // to its control, so its box is not much more than its text: the background is the
            // median there.
            QVector<int> values;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    values << lightness(shot->pixel(x, y));
            std::sort(values.begin(), values.end());
            // The median for the background and the lightest pixel for the text: a 10 x 4 box
            // gives 40 sorted values, the background is value 20 and the text value 39.
            const int background = values.at(values.size() / 2);
            const int text = values.last();
            // Text at 230 or above against a background at 110 or below; the black shot is not
            // checked, since it only makes the background darker.
            QVERIFY2(text >= 230 && background <= 110,
                     qPrintable(QString("%1 \"%2\": text %3, background %4 over the %5 picture")
                                    .arg(label->objectName(), label->text())
                                    .arg(text)
                                    .arg(background)
                                    .arg(shot == &overWhite ? "white" : "busy")));
        }
    }
    // At least ten labels must have been checked, so finding none cannot pass.
    QVERIFY(checked >= 10);
}

void TestSettingWidget::listsComeFromTheSimulatedCamera()
{
    TempHome home;
    // Two cameras; resolutions are comma-separated and microphones semicolon-separated.
    ScopedEnv cameras("REZERUDUD_CAMERAS", "2");
    ScopedEnv resolutions("REZERUDUD_RESOLUTIONS", "640x480,320x240");
    ScopedEnv mics("REZERUDUD_MICS", "Mic (USB Audio);Line In");
    MainWindow window;
    SettingWidget* page = window.settingWidget();
    QCOMPARE(items(child<QComboBox>(page, "comboBoxCam")),
             QStringList({"模拟文档摄像头 1", "模拟文档摄像头 2"}));
    QCOMPARE(items(child<QComboBox>(page, "comboBoxRes")), QStringList({"640x480", "320x240"}));
    QCOMPARE(items(child<QComboBox>(page, "comboBoxMic")), QStringList({"Mic (USB Audio)", "Line In"}));
    // The first microphone becomes the window's choice without any user action.
    QCOMPARE(window.micName(), QString("Mic (USB Audio)"));
    auto* brightness = child<QSlider>(page, "horizontalSliderBrightness");
    QCOMPARE(QList<int>({brightness->minimum(), brightness->maximum(), brightness->value()}),
             QList<int>({-64, 64, 0}));
    auto* contrast = child<QSlider>(page, "horizontalSliderContrast");
    QCOMPARE(QList<int>({contrast->minimum(), contrast->maximum(), contrast->value()}),
             QList<int>({0, 100, 50}));
    // The default save folder lies under the documents folder of the temporary home.
    QCOMPARE(child<QLineEdit>(page, "lineEditPath")->text(), home.documents() + "/Pivotrium");
}

void TestSettingWidget::withoutCameraOnlyMicrophonesAreListed()
{
    TempHome home;
    // No camera: the camera and resolution lists stay empty while the microphones are still
    // listed.
    ScopedEnv cameras("REZERUDUD_CAMERAS", "0");
    ScopedEnv mics("REZERUDUD_MICS", "A;B");
    MainWindow window;
    SettingWidget* page = window.settingWidget();
    QCOMPARE(child<QComboBox>(page, "comboBoxCam")->count(), 0);
    QCOMPARE(child<QComboBox>(page, "comboBoxRes")->count(), 0);
    QCOMPARE(items(child<QComboBox>(page, "comboBoxMic")), QStringList({"A", "B"}));
    // Even without a camera the first microphone is chosen.
    QCOMPARE(window.micName(), QString("A"));
}

void TestSettingWidget::slidersChangeTheCamerasPicture_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("grey");
    // The camera maps a grey of 100 to (100 - 128) * contrast / 50 + 128 + brightness.
    QTest::newRow("brighter") << 60 << 50 << 160;
    // (100 - 128) * 50 / 50 + 128 - 64 = 36, with brightness at the slider's minimum.
    QTest::newRow("darker") << -64 << 50 << 36;
    QTest::newRow("no contrast") << 0 << 0 << 128;
    // Contrast 100 doubles the distance from 128: -28 * 2 + 128 = 72; contrast 0 removes it and
    // leaves 128.
    QTest::newRow("double contrast") << 0 << 100 << 72;
}

void TestSettingWidget::slidersChangeTheCamerasPicture()
{
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(int, grey);
    TempHome home;
    // The camera shows the one-grey picture of 100, so the centre pixel reads that value before
    // any slider moves.
    ScopedEnv source("REZERUDUD_SOURCE", writeGreyPicture(home.path(), 100).toLocal8Bit());
    ScopedEnv resolutions("REZERUDUD_RESOLUTIONS", "320x240");
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    YuvWidget* view = window.liveView();
    auto centre = [view] {
        const QImage shot = view->grabFramebuffer();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    // Waits until frames really show grey 100, within 6, so the slider effect is measured from a
    // known picture.
    QTRY_VERIFY_WITH_TIMEOUT(near(centre(), QColor(100, 100, 100), 6), 20000);

    SettingWidget* page = window.settingWidget();
    child<QSlider>(page, "horizontalSliderBrightness")->setValue(brightness);
    child<QSlider>(page, "horizontalSliderContrast")->setValue(contrast);
    // A tolerance of 14 allows for the conversion on the way to the view; on failure the message
    // gives the colour seen.
    QTRY_VERIFY2_WITH_TIMEOUT(near(centre(), QColor(grey, grey, grey), 14),
                              qPrintable(describe(centre()) + " expected grey " + QString::number(grey)),
                              20000);

    // The default button moves the sliders back but leaves the camera as it is.
    QTest::mouseClick(button(page, "pushButtonDefault"), Qt::LeftButton);
    QCOMPARE(child<QSlider>(page, "horizontalSliderBrightness")->value(), 0);
    QCOMPARE(child<QSlider>(page, "horizontalSliderContrast")->value(), 50);
    // Checked at once, without waiting: the camera keeps the values the sliders set before the
    // reset.
    QVERIFY(near(centre(), QColor(grey, grey, grey), 14));
}

// Supplies main(), which builds the application object the widgets and QDesktopServices need, then
// runs every slot.
QTEST_MAIN(TestSettingWidget)
#include "tst_settingwidget.moc"

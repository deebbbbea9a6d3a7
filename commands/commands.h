#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The one door from the pages, palettes and pop-ups to the main window: the commands they give.
// A page reaches it as its Qt parent (commandsOf), so it never needs the window's own header and
// a test can hand it a recording double instead of a whole window.
class MainCommands {
public:
    virtual ~MainCommands() = default;

    // Capture and the frame road.
    virtual void capture(bool b) = 0;
    virtual void setLock(bool b) = 0;
    virtual void setMirror(bool b) = 0;
    virtual void saveScreen() = 0;

    // Annotation and view commands: they act on the view the user sees.
    virtual void setMarkShape(int type, bool fill) = 0;
    virtual void setPenWidth(int width) = 0;
    virtual void setMarkColor(float r, float g, float b) = 0;
    virtual void setMarkOpacity(float a) = 0;
    virtual void setMouseMode() = 0;
    virtual void setMarkMode() = 0;
    virtual void setEraserMode() = 0;
    virtual void rotateRight() = 0;
    virtual void undoMark() = 0;
    virtual void clearMark() = 0;
    virtual void clearAllMark() = 0;
    virtual int markType() const = 0;

    // Commands that always reach the live view.
    virtual void setVisualizer(bool b) = 0;
    virtual void setGray(bool b) = 0;
    virtual void setBackColor(QColor c) = 0;
    virtual void fitView(bool b) = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;

    // Pages: show, place, toggle and hide.
    virtual void showMenuWidget() = 0;
    virtual void showSettingWidget(int x, int y) = 0;
    virtual void showDelayCapWidget() = 0;
    virtual void showTimerCapWidget(int n) = 0;
    virtual void showBBClrWidget(int x, int y) = 0;
    virtual void showMarkWidget(int x, int y) = 0;
    virtual void showSliderButton(int x, int y) = 0;
    virtual void showClearLabel(int x, int y, QString text, bool show) = 0;
    virtual void showAboutWidget() = 0;
    virtual void showFaultDetectWidget() = 0;
    virtual bool showVideoScanWidget() = 0;
    virtual void showTipText(QString text) = 0;
    virtual void showGallery(bool show) = 0;
    virtual void resizeGallery() = 0;
    virtual void closeGallery() = 0;
    virtual void hidePopups() = 0;
    virtual void showCompareWidget(bool show) = 0;
    virtual void showImageWidget(QString path) = 0;
    virtual bool exitApp() = 0;
    virtual int cameraCount() = 0;

    // Camera control, screen recording and the save folder.
    virtual void changeCamera(int i) = 0;
    virtual void changeResolution(int i) = 0;
    virtual void setHMode(bool hd) = 0;
    virtual void setBrightness(int value) = 0;
    virtual void setContrast(int value) = 0;
    virtual void setDefault() = 0;
    virtual void setMode(bool picture) = 0;
    virtual void showCameraProperty() = 0;
    virtual void autoFocus() = 0;
    virtual void setRecord(bool start) = 0;
    virtual void setMicName(QString name) = 0;
    virtual void setSavePath(QString path) = 0;
};

#define MainCommands_iid "org.quenrow.MainCommands"
Q_DECLARE_INTERFACE(MainCommands, MainCommands_iid)

// The commands of a page's parent, or null while the page has no parent that gives them.
inline MainCommands* commandsOf(const QObject* page)
{
    return page ? qobject_cast<MainCommands*>(page->parent()) : nullptr;
}

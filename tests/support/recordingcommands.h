/*
 * Gives a page a parent widget that answers every command of the main window's interface, so its
 * tests need no real window or camera. Each command passes its name and arguments to a private
 * recorder, which appends one line to the public call list. Queries record nothing and return the
 * answer fields, which a test sets before it acts. callsOf then filters that list by name.
 */
#pragma once

#include "commands/commands.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace testsupport {

// A stand-in for the main window as a page's parent: it gives every command and does nothing but
// write each call down, as "name(arg,arg)", so a page test reads what the page asked for.
class RecordingCommands : public QWidget, public MainCommands {
    Q_OBJECT
    Q_INTERFACES(MainCommands)

public:
    // The widget has no children and paints nothing, so only the calls it collects matter.
    explicit RecordingCommands(QWidget* parent = nullptr) : QWidget(parent) {}

    // Every recorded call, oldest first; a test may read or clear it between steps.
    QStringList calls;
    // What the queries answer.
    int markTypeAnswer = 1;
    // Returned by cameraCount, which is not recorded.
    int cameraCountAnswer = 0;
    // Returned by showVideoScanWidget after it records the call, standing for whether the overlay
    // is now shown.
    bool scanShownAnswer = false;

    void capture(bool b) override { note("capture", {b}); }
    void setLock(bool b) override { note("setLock", {b}); }
    void setMirror(bool b) override { note("setMirror", {b}); }
    void saveScreen() override { note("saveScreen"); }

    void setMarkShape(int type, bool fill) override { note("setMarkShape", {type, fill}); }
    void setPenWidth(int width) override { note("setPenWidth", {width}); }
    void setMarkColor(float r, float g, float b) override { note("setMarkColor", {r, g, b}); }
    void setMarkOpacity(float a) override { note("setMarkOpacity", {a}); }
    void setMouseMode() override { note("setMouseMode"); }
    void setMarkMode() override { note("setMarkMode"); }
    void setEraserMode() override { note("setEraserMode"); }
    void rotateRight() override { note("rotateRight"); }
    void undoMark() override { note("undoMark"); }
    void clearMark() override { note("clearMark"); }
    void clearAllMark() override { note("clearAllMark"); }
    // A query, so it records nothing and returns markTypeAnswer.
    int markType() const override { return markTypeAnswer; }

    void setVisualizer(bool b) override { note("setVisualizer", {b}); }
    void setGray(bool b) override { note("setGray", {b}); }
    // Only red, green and blue are written down, so two colours that differ only in alpha record
    // the same call.
    void setBackColor(QColor c) override { note("setBackColor", {c.red(), c.green(), c.blue()}); }
    void fitView(bool b) override { note("fitView", {b}); }
    void zoomIn() override { note("zoomIn"); }
    void zoomOut() override { note("zoomOut"); }

    void showMenuWidget() override { note("showMenuWidget"); }
    void showSettingWidget(int x, int y) override { note("showSettingWidget", {x, y}); }
    void showDelayCapWidget() override { note("showDelayCapWidget"); }
    void showTimerCapWidget(int n) override { note("showTimerCapWidget", {n}); }
    void showBBClrWidget(int x, int y) override { note("showBBClrWidget", {x, y}); }
    void showMarkWidget(int x, int y) override { note("showMarkWidget", {x, y}); }
    void showSliderButton(int x, int y) override { note("showSliderButton", {x, y}); }
    // The text is written as given, so a text holding a comma makes the recorded line split into
    // more parts.
    void showClearLabel(int x, int y, QString text, bool show) override
    {
        note("showClearLabel", {x, y, text, show});
    }
    void showAboutWidget() override { note("showAboutWidget"); }
    void showFaultDetectWidget() override { note("showFaultDetectWidget"); }
    // Recorded like a command, and also answers with scanShownAnswer.
    bool showVideoScanWidget() override
    {
        note("showVideoScanWidget");
        return scanShownAnswer;
    }
    void showTipText(QString text) override { note("showTipText", {text}); }
    void showGallery(bool show) override { note("showGallery", {show}); }
    void resizeGallery() override { note("resizeGallery"); }
    void closeGallery() override { note("closeGallery"); }
    void hidePopups() override { note("hidePopups"); }
    void showCompareWidget(bool show) override { note("showCompareWidget", {show}); }
    void showImageWidget(QString path) override { note("showImageWidget", {path}); }
    // Recorded, and always answers false.
    bool exitApp() override
    {
        note("exitApp");
        return false;
    }
    // Answers cameraCountAnswer without recording a call.
    int cameraCount() override { return cameraCountAnswer; }

    void changeCamera(int i) override { note("changeCamera", {i}); }
    void changeResolution(int i) override { note("changeResolution", {i}); }
    void setHMode(bool hd) override { note("setHMode", {hd}); }
    void setBrightness(int value) override { note("setBrightness", {value}); }
    void setContrast(int value) override { note("setContrast", {value}); }
    void setDefault() override { note("setDefault"); }
    void setMode(bool picture) override { note("setMode", {picture}); }
    void showCameraProperty() override { note("showCameraProperty"); }
    void autoFocus() override { note("autoFocus"); }
    void setRecord(bool start) override { note("setRecord", {start}); }
    void setMicName(QString name) override { note("setMicName", {name}); }
    void setSavePath(QString path) override { note("setSavePath", {path}); }

    // The calls whose name is name, in order.
    QStringList callsOf(const QString& name) const;

private:
    // With no arguments the call is written as "name()".
    void note(const char* name, const QVariantList& args = {});
};

} // namespace testsupport

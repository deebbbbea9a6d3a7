#pragma once

#include <QPoint>
#include <QWidget>

class CursorWidget;
class IconButton;
class MainCommands;
class QWidgetBubble;

namespace Ui {
class PanelWidget;
}

// The tool mode the bar shows and the main window's mode commands set.
enum PanelMode { PanelModeMouse = 0, PanelModeMark = 1, PanelModeEraser = 2 };

// The floating tool bar along the bottom of the main window: one row of icon buttons, each
// calling one command of the main window. Its only state is what its buttons show: the checked
// tool mode, the freeze button and the captions of the buttons that switch between two states.
class PanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit PanelWidget(QWidget* parent = nullptr);
    ~PanelWidget() override;

    // Hidden helpers made over the host view; the bar never shows them.
    void createPopups(QWidget* host);
    void setMode(int mode);
    void setLiveButtonsVisible(bool visible);
    // Width of the right-hand group (folder to save button): the gallery opens above it.
    int galleryWidth();
    // The record button's caption and icon: "停止录像" while recording, else "录像".
    void setRecording(bool recording);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void on_pushButtonMenu_clicked(bool);
    void on_pushButtonMin_clicked(bool);
    void on_pushButtonScan_clicked(bool);
    void on_pushButtonFocus_clicked(bool);
    void on_pushButtonRotateRight_clicked(bool);
    void on_pushButtonMouse_clicked(bool);
    void on_pushButtonMark_clicked(bool);
    void on_pushButtonEraser_clicked(bool);
    void on_pushButtonLock_clicked(bool);
    void on_pushButtonVisualizer_clicked(bool);
    void on_pushButtonUndo_clicked(bool);
    void on_pushButtonCapture_clicked(bool);
    void on_pushButtonDelayCap_clicked(bool);
    void on_pushButtonSettings_clicked(bool);
    void on_pushButtonRecord_clicked(bool);
    void on_pushButtonFolder_clicked(bool);
    void on_pushButtonCompare_clicked(bool);
    void on_pushButtonSave_clicked(bool);

    void onUndoLongPress(int elapsed);
    void onVisLongPress(int elapsed);
    void onMarkLongPress();
    void showSliderWidget();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The commands of the window the bar lies on; null while its parent gives none.
    MainCommands* commands() const;
    // Middle of a button's width at the bar's top edge, in the main window.
    QPoint pointAt(const IconButton* button) const;

    Ui::PanelWidget* ui;
    QWidget* m_host = nullptr;
    CursorWidget* m_cursor = nullptr;
    QWidgetBubble* m_bubble = nullptr;
};

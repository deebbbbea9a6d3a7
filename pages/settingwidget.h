#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QComboBox;
class QSlider;

namespace Ui {
class SettingWidget;
}

// The settings pop-up: save folder, camera, resolution, microphone, brightness and contrast, and
// the two-way options (zoom, mirror, grey, stream, picture or text mode). Each control gives one
// command to the main window; the main window fills the lists and ranges without being called
// back, since the setters keep the page's signals blocked while they change a control.
class SettingWidget : public QWidget {
    Q_OBJECT
public:
    explicit SettingWidget(QWidget* parent = nullptr);
    ~SettingWidget() override;

    void setSavePath(const QString& path);
    void setCameraList(const QStringList& names, int index);
    void setResolutionList(const QStringList& items, int index);
    void setMicrophoneList(const QStringList& names, int index);
    // No camera chosen (none is open): every camera in the list is then a choice; no command is
    // given.
    void clearCameraChoice();
    void setBrightnessRange(int min, int max, int value);
    void setContrastRange(int min, int max, int value);
    // The option buttons back to their defaults; no command is given.
    void resetAllOptions();
    // The same, but the stream keeps its choice.
    void resetImageOptions();

    QString savePath() const { return m_savePath; }

public slots:
    void on_pushButtonBrowse_clicked(bool);
    void on_pushButtonOpen_clicked(bool);
    void on_pushButtonCamProp_clicked(bool);
    void on_comboBoxCam_currentIndexChanged(int index);
    void on_comboBoxRes_currentIndexChanged(int index);
    void on_comboBoxMic_currentIndexChanged(int index);
    void on_horizontalSliderBrightness_valueChanged(int value);
    void on_horizontalSliderContrast_valueChanged(int value);
    void on_buttonGroupfit_buttonClicked(QAbstractButton* b);
    void on_buttonGroupmirr_buttonClicked(QAbstractButton* b);
    void on_buttonGroupgray_buttonClicked(QAbstractButton* b);
    void on_buttonGrouphmode_buttonClicked(QAbstractButton* b);
    void on_buttonGroupmode_buttonClicked(QAbstractButton* b);
    void on_pushButtonFit_clicked(bool);
    void on_pushButtonDefault_clicked(bool);

private:
    void setList(QComboBox* box, const QStringList& items, int index);
    void setRange(QSlider* slider, int min, int max, int value);
    void resetOptions(bool stream);

    Ui::SettingWidget* ui;
    QString m_savePath;
};

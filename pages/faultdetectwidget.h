#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

class DrawItemWidget;
class DrawWaitWidget;
class QHideEvent;
class QLabel;
class QProcess;
class QTimer;

namespace Ui {
class FaultDetectWidget;
}

// The fault check page: four checks one after the other (camera link, graphics driver, camera in
// use, software version), each with its text and an ok or fault icon, then a summary. The radar
// turns in the head of the page and the spinner stands in the icon place of the check under way
// while a run goes on; nothing moves before or after. After the summary the start button offers
// to run the checks again.
class FaultDetectWidget : public QWidget {
    Q_OBJECT
public:
    explicit FaultDetectWidget(QWidget* parent = nullptr);
    ~FaultDetectWidget() override;

    // Back to the page's heading and descriptions, icons hidden, start button shown. A run under
    // way goes on.
    void reset();
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool checkHardware();
    // Starts the driver query and returns at once; driverChecked tells whether the adapter's
    // driver information file was found. The query never blocks the window: a cancel, hiding the
    // page or closing the program kills it at once, and one that takes longer than its timeout is
    // killed and judged on what it printed until then.
    void checkDriver();
    bool isQueryingDriver() const;
    bool checkCameraInUse();
    bool checkVersion();

    // The program that lists the graphics adapters as "InfFilename=" and "Name=" lines, and how
    // long the check waits for it. Tests put a query of their own in its place.
    struct DriverQuery {
        QString program;
        QStringList arguments;
        int timeoutMs = 30000;
    };
    static DriverQuery defaultDriverQuery();
    static void setDriverQuery(const DriverQuery& query);
    // What the last driver query read.
    static QString driverInfName();
    static QString driverName();
    // The query's lines into the adapter's information file name and name; the last lines win.
    static void parseDriverQuery(const QByteArray& output, QString* inf, QString* name);

    bool isRunning() const;
    DrawItemWidget* radar() const { return m_radar; }
    DrawWaitWidget* spinner() const { return m_spinner; }

signals:
    void detect(int st);
    void driverChecked(bool ok);

public slots:
    void on_pushButtonDetect_clicked(bool b);
    void onDetect(int st);
    void onRadarUpdate(QPixmap& pix);
    void onTimer();
    void onShowWait(QPixmap& pix);
    void onDetectFinish();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Stops the steps and both animations; a check's pending icon still comes. A driver query
    // under way is killed and its row goes back to its description.
    void cancel();
    void showIdleRadar();
    // Shows a radar picture scaled to the radar's label, and keeps it for when the label resizes.
    void showRadar(const QPixmap& picture);
    // Shows a check's outcome in row i and schedules its icon.
    void completeCheck(int i, bool ok);
    void onDriverQueryEnded();
    void stopDriverQuery();

    int m_step = 0;
    Ui::FaultDetectWidget* ui;
    QTimer* m_timer;
    // Shows the result icon of a check 1200 ms after its text.
    QTimer* m_finishTimer;
    DrawItemWidget* m_radar;
    DrawWaitWidget* m_spinner;
    QPixmap m_radarPicture;
    QLabel* m_pCur = nullptr;
    bool m_busy = false;
    bool m_result = false;
    bool m_allPassed = true;
    QProcess* m_query = nullptr;
    QTimer* m_queryTimeout;
};

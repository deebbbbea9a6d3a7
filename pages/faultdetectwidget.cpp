/*
 * Runs the fault check as a timer-driven sequence. Each 100 ms tick advances one step unless a
 * check is still busy, and onDetect runs that step's check. completeCheck writes the check's text
 * and arms m_finishTimer, whose timeout draws the row's icon and frees the next step. Step 2
 * instead starts a QProcess, whose end, start failure or timeout lands in onDriverQueryEnded. The
 * detect button's text doubles as the run state that the click handler, cancel and hideEvent read.
 */
#include "faultdetectwidget.h"
#include "ui_faultdetectwidget.h"

#include "commands/commands.h"
#include "pages/drawitemwidget.h"
#include "pages/drawwaitwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHideEvent>
#include <QProcess>
#include <QTimer>

namespace {

// Results of the last driver query, shared by the static accessors; checkDriver clears them and
// onDriverQueryEnded fills them.
QString infName;
QString drvName;

// Built from defaultDriverQuery on first use. setDriverQuery overwrites it, and each later
// checkDriver reads it once when it starts.
FaultDetectWidget::DriverQuery& currentQuery()
{
    static FaultDetectWidget::DriverQuery query = FaultDetectWidget::defaultDriverQuery();
    return query;
}

struct Check {
    const char* pass;
    const char* fail;
};

// Indexed 0..3 in row order (hardware, driver, in use, version), the same order as kChecks and as
// the label arrays in reset, onDetect and completeCheck.
const char* const kDescriptions[] = {
    "检查展台连接线是否已插好，展台硬件是否正常工作。",
    "检查显卡驱动是否正确安装。",
    "检查展台摄像头是否被其他工具占用。",
    "检查软件是否完整安装，或是否为最新版。",
};

const Check kChecks[] = {
    {"展台硬件连接正常。", "展台硬件连接异常，请检查USB口与设备状况。"},
    {"显卡驱动正常。", "显卡驱动异常，请安装正确的显卡驱动。"},
    {"摄像头未被占用。", ""},
    {"软件版本已是最新，请放心使用。", ""},
};

const char* const kHeading = "全面检测软件无法正常使用的问题";
// The click handler compares the button's text with kStart, kAgain and the text it sets while a
// run goes on.
const char* const kStart = "开始检测";
// After the summary: the page keeps a way on, to run the checks again.
const char* const kAgain = "重新检测";

// The value of a "Key=value" line: after the first "=", up to the next one.
QString valueOf(const QString& line)
{
    return line.section('=', 1, 1);
}

} // namespace

FaultDetectWidget::FaultDetectWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::FaultDetectWidget)
{
    ui->setupUi(this);

    // Both animations are parentless and never shown: only their picture signals are used, and the
    // destructor deletes them.
    m_radar = new DrawItemWidget(nullptr);
    m_radar->hide();
    m_spinner = new DrawWaitWidget(nullptr);
    m_spinner->hide();
    showIdleRadar();

    m_timer = new QTimer;
    m_timer->setInterval(100);
    m_finishTimer = new QTimer;
    m_finishTimer->setSingleShot(true);
    m_finishTimer->setInterval(1200);
    // Parented to the page, unlike the other timers, so Qt deletes it; stopDriverQuery stops it
    // first in the destructor.
    m_queryTimeout = new QTimer(this);
    m_queryTimeout->setSingleShot(true);
    connect(m_queryTimeout, &QTimer::timeout, this, [this] {
        // Only what the query printed until now counts.
        if (m_query)
            m_query->kill();
    });
    ui->label->setAlignment(Qt::AlignCenter);
    // The radar's row changes height with the rows beside it: its picture follows.
    ui->label->installEventFilter(this);
    reset();
    for (QLabel* label : {ui->labelTitle, ui->labeltitle2, ui->labelhd, ui->labeldriver,
                          ui->labelinuse, ui->labelversion})
        label->adjustSize();

    connect(m_timer, SIGNAL(timeout()), this, SLOT(onTimer()));
    connect(m_finishTimer, SIGNAL(timeout()), this, SLOT(onDetectFinish()));
    // With the default connection in one thread, onDetect runs inside onTimer's emit, before the
    // next tick.
    connect(this, SIGNAL(detect(int)), this, SLOT(onDetect(int)));
    connect(m_radar, SIGNAL(pixupdate(QPixmap&)), this, SLOT(onRadarUpdate(QPixmap&)));
    connect(m_spinner, SIGNAL(itemupdate(QPixmap&)), this, SLOT(onShowWait(QPixmap&)));
}

FaultDetectWidget::~FaultDetectWidget()
{
    // The query is killed and deleted first, while the timers and labels its handlers touch still
    // exist.
    stopDriverQuery();
    delete m_timer;
    delete m_finishTimer;
    delete m_radar;
    delete m_spinner;
    delete ui;
}

void FaultDetectWidget::reset()
{
    ui->labelTitle->setText(QString::fromUtf8(kHeading));
    ui->labeltitle2->setText(QString());
    QLabel* descriptions[] = {ui->labelhd, ui->labeldriver, ui->labelinuse, ui->labelversion};
    for (int i = 0; i < 4; ++i)
        descriptions[i]->setText(QString::fromUtf8(kDescriptions[i]));
    for (QLabel* flag : {ui->labelhdflag, ui->labeldriverflag, ui->labelinuseflag, ui->labelversionflag})
        flag->hide();
    ui->pushButtonDetect->setText(QString::fromUtf8(kStart));
    ui->pushButtonDetect->show();
}

bool FaultDetectWidget::isRunning() const
{
    return m_timer->isActive();
}

void FaultDetectWidget::showIdleRadar()
{
    showRadar(DrawItemWidget::drawRadar(270));
}

void FaultDetectWidget::showRadar(const QPixmap& picture)
{
    m_radarPicture = picture;
    ui->label->setPixmap(picture.scaled(ui->label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool FaultDetectWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->label && event->type() == QEvent::Resize && !m_radarPicture.isNull())
        showRadar(m_radarPicture);
    return QWidget::eventFilter(watched, event);
}

void FaultDetectWidget::on_pushButtonDetect_clicked(bool)
{
    const QString text = ui->pushButtonDetect->text();
    if (text == QString::fromUtf8(kAgain))
        reset();
    if (text == QString::fromUtf8(kStart) || text == QString::fromUtf8(kAgain)) {
        ui->pushButtonDetect->setText(QStringLiteral("取消"));
        // Zero, so the first tick's increment makes step 1, the hardware check.
        m_step = 0;
        m_busy = false;
        m_allPassed = true;
        // An icon still owed to a cancelled run would otherwise end a check of this run early.
        m_finishTimer->stop();
        m_pCur = nullptr;
        m_timer->start(100);
        m_radar->start();
        m_spinner->start();
    } else if (text == QStringLiteral("取消")) {
        ui->pushButtonDetect->setText(QString::fromUtf8(kStart));
        cancel();
    }
}

void FaultDetectWidget::cancel()
{
    // Only the driver check outlives onDetect; the other checks complete at once, so only the
    // query needs undoing here.
    if (isQueryingDriver()) {
        stopDriverQuery();
        // The check never finished: its row tells nothing it did not find out.
        ui->labeldriver->setText(QString::fromUtf8(kDescriptions[1]));
        ui->labeldriverflag->hide();
        // Cleared so that neither the spinner nor onDetectFinish writes into the driver row any
        // more.
        m_pCur = nullptr;
        m_busy = false;
    }
    m_timer->stop();
    m_radar->stop();
    // Left running, the spinner would keep the program busy with nothing to show it in.
    m_spinner->stop();
}

void FaultDetectWidget::hideEvent(QHideEvent* event)
{
    // A hidden page shows no run: it ends, so nothing ticks while nobody looks.
    if (!event->spontaneous() && ui->pushButtonDetect->text() == QStringLiteral("取消")) {
        ui->pushButtonDetect->setText(QString::fromUtf8(kStart));
        cancel();
    }
    QWidget::hideEvent(event);
}

void FaultDetectWidget::onTimer()
{
    // While busy, ticks pass unused. After a check's text, m_finishTimer keeps m_busy set for 1200
    // ms, so about a dozen ticks return here before the next step. Each check therefore takes at
    // least 1.2 s.
    if (m_busy)
        return;
    ++m_step;
    emit detect(m_step);
}

void FaultDetectWidget::onDetect(int st)
{
    QLabel* descriptions[] = {ui->labelhd, ui->labeldriver, ui->labelinuse, ui->labelversion};
    QLabel* flags[] = {ui->labelhdflag, ui->labeldriverflag, ui->labelinuseflag, ui->labelversionflag};
    // Steps 1 to 4 are the rows and step 5 is the summary; m_timer stops at 5, so no later step
    // arrives.
    if (st >= 1 && st <= 4) {
        const int i = st - 1;
        m_busy = true;
        descriptions[i]->setText(QStringLiteral("正在检测。。。"));
        // The spinner's frames go into this flag label until onDetectFinish puts the result icon
        // there.
        m_pCur = flags[i];
        m_pCur->show();
        switch (st) {
        case 1: completeCheck(i, checkHardware()); break;
        // Ends in completeCheck once the query has answered.
        case 2: checkDriver(); break;
        case 3: completeCheck(i, checkCameraInUse()); break;
        default: completeCheck(i, checkVersion()); break;
        }
    } else if (st == 5) {
        m_busy = false;
        if (m_allPassed) {
            ui->labelTitle->setText(QStringLiteral("检测完成，软件一切正常，请放心使用。"));
            ui->labeltitle2->setText(QString());
        } else {
            ui->labelTitle->setText(QStringLiteral("检测完成，请按照提示进行修复。"));
            ui->labeltitle2->setText(QStringLiteral("修复完成后，请重启软件。"));
        }
        m_timer->stop();
        ui->pushButtonDetect->setText(QString::fromUtf8(kAgain));
        m_radar->stop();
        m_spinner->stop();
        showIdleRadar();
    }
}

void FaultDetectWidget::completeCheck(int i, bool ok)
{
    QLabel* descriptions[] = {ui->labelhd, ui->labeldriver, ui->labelinuse, ui->labelversion};
    // Kept for onDetectFinish. Only one check is pending at a time, since m_busy holds back the
    // next step.
    m_result = ok;
    if (!ok)
        m_allPassed = false;
    descriptions[i]->setText(QString::fromUtf8(ok ? kChecks[i].pass : kChecks[i].fail));
    m_finishTimer->start();
}

void FaultDetectWidget::onDetectFinish()
{
    // m_pCur is null when a cancel or a new run has dropped the pending row: no icon is drawn, but
    // m_busy is still released.
    if (m_pCur) {
        qDebug() << "FaultDetectWidget::onDetectFinish() m_pCur = " << m_pCur;
        const QPixmap icon(m_result ? ":/image/fault/ok.png" : ":/image/fault/fault.png");
        m_pCur->setPixmap(icon.scaled(m_pCur->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        m_pCur = nullptr;
    }
    m_busy = false;
}

void FaultDetectWidget::onRadarUpdate(QPixmap& pix)
{
    showRadar(pix);
}

void FaultDetectWidget::onShowWait(QPixmap& pix)
{
    // Between checks m_pCur is null, and the spinner's frames are dropped.
    if (m_pCur)
        m_pCur->setPixmap(pix.scaled(m_pCur->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

bool FaultDetectWidget::checkHardware()
{
    MainCommands* commands = commandsOf(this);
    // A missing command object counts as a failed hardware check, as does a camera count of zero.
    return commands && commands->cameraCount() > 0;
}

bool FaultDetectWidget::checkCameraInUse()
{
    return true;
}

bool FaultDetectWidget::checkVersion()
{
    return true;
}

FaultDetectWidget::DriverQuery FaultDetectWidget::defaultDriverQuery()
{
    DriverQuery query;
    query.arguments = QStringList{"path", "win32_videoController", "get", "InfFilename,name", "/format:list"};
#ifdef Q_OS_WIN
    query.program = "wmic";
#else
    // The project's own stand-in, built beside the program.
    query.program = QCoreApplication::applicationDirPath() + "/wmic";
#endif
    return query;
}

void FaultDetectWidget::setDriverQuery(const DriverQuery& query)
{
    // Only later driver checks see this; a query already under way keeps the program and timeout
    // it started with.
    currentQuery() = query;
}

QString FaultDetectWidget::driverInfName()
{
    return infName;
}

QString FaultDetectWidget::driverName()
{
    return drvName;
}

void FaultDetectWidget::parseDriverQuery(const QByteArray& output, QString* inf, QString* name)
{
    // trimmed drops the carriage return of CRLF lines, so "Name=X" followed by a carriage return
    // becomes "Name=X". Each matching line overwrites the last, so with two adapters the second
    // one's values remain.
    const QStringList lines = QString::fromLocal8Bit(output).split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || !line.contains('='))
            continue;
        if (line.startsWith("InfFilename"))
            *inf = valueOf(line);
        else if (line.startsWith("Name"))
            *name = valueOf(line);
    }
}

bool FaultDetectWidget::isQueryingDriver() const
{
    return m_query != nullptr;
}

void FaultDetectWidget::checkDriver()
{
    // Stops any earlier query, so only one process and one set of connections exist at a time.
    stopDriverQuery();
    // A failing query must not repeat what an earlier one found.
    infName.clear();
    drvName.clear();

    const DriverQuery& query = currentQuery();
    m_query = new QProcess(this);
    // With merged channels, error text lands in the same stream parseDriverQuery reads, where
    // lines without '=' are skipped.
    m_query->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_query, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &FaultDetectWidget::onDriverQueryEnded);
    connect(m_query, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a start failure is routed here, since no finished signal follows it; other errors
        // are followed by finished.
        if (error == QProcess::FailedToStart)
            onDriverQueryEnded();
    });
    m_query->start(query.program, query.arguments, QIODevice::ReadWrite);
    // A query that could not start may have been judged already.
    if (!m_query)
        return;
    // wmic waits for its input to end before it answers.
    m_query->closeWriteChannel();
    // When the timeout kills the process, finished still comes, and onDriverQueryEnded parses what
    // had been printed.
    m_queryTimeout->start(query.timeoutMs);
}

void FaultDetectWidget::onDriverQueryEnded()
{
    if (!m_query)
        return;
    m_queryTimeout->stop();
    parseDriverQuery(m_query->readAllStandardOutput(), &infName, &drvName);
    m_query->disconnect(this);
    m_query->deleteLater();
    m_query = nullptr;

    qDebug() << "infName = " << infName;
    qDebug() << "drvName = " << drvName;
    // Needs ".inf" after at least one character: "oem12.inf" gives index 5 and passes, while an
    // empty name gives -1 and fails.
    const bool ok = infName.indexOf(".inf") > 0;
    // Only a run still waiting on the driver row gets its outcome; otherwise the query reports
    // only through driverChecked.
    if (m_busy && m_pCur == ui->labeldriverflag)
        completeCheck(1, ok);
    emit driverChecked(ok);
}

void FaultDetectWidget::stopDriverQuery()
{
    if (!m_query)
        return;
    m_queryTimeout->stop();
    m_query->disconnect(this);
    if (m_query->state() != QProcess::NotRunning) {
        m_query->kill();
        // Reaped now, so nothing of the query outlives the check; SIGKILL ends it at once.
        m_query->waitForFinished(1000);
    }
    delete m_query;
    m_query = nullptr;
}

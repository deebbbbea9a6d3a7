// The driver query's stand-in: the display adapters it finds in a sysfs tree and the lines it
// prints for them.

#include "videocontrollers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Parent directories are created first because QFile::open does not create missing ones. QVERIFY
// only returns from this helper, so on failure the test is marked failed but the caller carries
// on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// QFile::link makes a symbolic link at path pointing to target. Only the link's parent directory
// is created here, so the target must already exist for the link to resolve.
void link(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::link(target, path));
}

} // namespace

class TestVideoControllers : public QObject {
    Q_OBJECT

private slots:
    void findsEachAdapterOnceWithItsDriver();
    void noAdapterPrintsNothing();
    void adapterWithoutDriverHasNoInfFilename();
};

void TestVideoControllers::findsEachAdapterOnceWithItsDriver()
{
    QTemporaryDir dir;
    const QString sys = dir.path() + "/sys";
    const QString pci = sys + "/bus/pci/devices/";
    // An Intel adapter driven by i915, reached both as a PCI device and as DRM card0.
    writeFile(pci + "0000:00:02.0/class", "0x030000\n");
    writeFile(pci + "0000:00:02.0/vendor", "0x8086\n");
    writeFile(pci + "0000:00:02.0/device", "0x3e92\n");
    QDir().mkpath(sys + "/bus/pci/drivers/i915");
    link(sys + "/bus/pci/drivers/i915", pci + "0000:00:02.0/driver");
    // card0's device link resolves to the same PCI directory, so this adapter is reachable twice.
    // The expected count of two shows that list reports it only once.
    link(pci + "0000:00:02.0", sys + "/class/drm/card0/device");
    // A connector directory with no device link must not add an adapter.
    QDir().mkpath(sys + "/class/drm/card0-HDMI-A-1");
    // A network card with a driver: no display adapter.
    writeFile(pci + "0000:00:03.0/class", "0x020000\n");
    // This card has a driver link but a different class value, so a driver alone does not make a
    // device an adapter.
    link(sys + "/bus/pci/drivers/i915", pci + "0000:00:03.0/driver");
    // A display engine that is no PCI device.
    const QString fb = sys + "/devices/platform/simple-framebuffer.0";
    QDir().mkpath(fb);
    QDir().mkpath(sys + "/bus/platform/drivers/simple-framebuffer");
    link(sys + "/bus/platform/drivers/simple-framebuffer", fb + "/driver");
    // Reached only through the DRM class. With no vendor or device file, its expected name is the
    // driver's name rather than the directory name simple-framebuffer.0.
    link(fb, sys + "/class/drm/card1/device");

    const QString ids = dir.path() + "/pci.ids";
    // Vendor lines are unindented, device lines take one tab and subsystem lines two. The name is
    // the vendor name, a space, then the matching device name. The comment line and the 1234 entry
    // must be skipped.
    writeFile(ids, "# comment\n8086  Intel Corporation\n\t1234  Other\n\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                   "\t\t1028 0869  Subsystem\n10de  NVIDIA Corporation\n");

    // The first ids path does not exist, so list must fall through to the next one.
    const auto adapters = videocontrollers::list(sys.toStdString(),
                                                 {(dir.path() + "/missing.ids").toStdString(), ids.toStdString()});
    QCOMPARE(int(adapters.size()), 2);
    QCOMPARE(QString::fromStdString(adapters[0].name), QString("Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]"));
    QCOMPARE(QString::fromStdString(adapters[0].driver), QString("i915"));
    QCOMPARE(QString::fromStdString(adapters[1].name), QString("simple-framebuffer"));
    QCOMPARE(QString::fromStdString(adapters[1].driver), QString("simple-framebuffer"));

    // Each adapter gives "\n\nInfFilename=<driver>.inf\nName=<name>\n", and one "\n\n" closes the
    // whole list.
    QCOMPARE(QString::fromStdString(videocontrollers::format(adapters)),
             QString("\n\nInfFilename=i915.inf\nName=Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]\n"
                     "\n\nInfFilename=simple-framebuffer.inf\nName=simple-framebuffer\n\n\n"));
}

void TestVideoControllers::noAdapterPrintsNothing()
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/bus/pci/devices/0000:00:01.0/class", "0xffff00\n");
    const auto adapters = videocontrollers::list(dir.path().toStdString(), {});
    QVERIFY(adapters.empty());
    // An empty list formats to nothing at all, not even the closing "\n\n".
    QCOMPARE(videocontrollers::format(adapters), std::string());
    // No sysfs at all.
    QVERIFY(videocontrollers::list((dir.path() + "/none").toStdString(), {}).empty());
}

void TestVideoControllers::adapterWithoutDriverHasNoInfFilename()
{
    QTemporaryDir dir;
    const QString dev = dir.path() + "/bus/pci/devices/0000:01:00.0/";
    // Vendor and device are written in uppercase hex. With no ids files, the name falls back to
    // "PCI vendor:device" in lowercase.
    writeFile(dev + "class", "0x030200\n");
    writeFile(dev + "vendor", "0x10DE\n");
    writeFile(dev + "device", "0x1C82\n");
    const auto adapters = videocontrollers::list(dir.path().toStdString(), {});
    QCOMPARE(int(adapters.size()), 1);
    // With no driver link, the InfFilename line is left out entirely.
    QCOMPARE(QString::fromStdString(videocontrollers::format(adapters)), QString("\n\nName=PCI 10de:1c82\n\n\n"));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestVideoControllers)
#include "tst_videocontrollers.moc"

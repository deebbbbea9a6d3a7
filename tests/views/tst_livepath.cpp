// Which painter shows the live picture: software OpenGL (or none) gets the raster one, a real
// graphics card the GL one, and the variable forces either.
#include "views/livepath.h"
#include "views/yuvwidget.h"

#include <QOpenGLWidget>
#include <QtTest>

using livepath::Path;

// Checks how the live view picks its painter: `livepath::choose` is fed a renderer name, whether a
// GL context was made, and the variable's text, and returns a path, a reason and an optional
// warning. The second test asks this machine for its real renderer. The last test shows that
// `chosen()` decides once per process and logs its choice. It also shows that a `YuvWidget`
// follows that choice unless it is given a path. `Q_DECLARE_METATYPE` lets `Path` serve as a data
// column.
Q_DECLARE_METATYPE(livepath::Path)

class TestLivePath : public QObject {
    Q_OBJECT

private slots:
    void choiceFollowsRendererAndVariable_data();
    void choiceFollowsRendererAndVariable();
    void probeReadsThisMachinesRenderer();
    void variableDecidesTheProcessAndIsLogged();
};

void TestLivePath::choiceFollowsRendererAndVariable_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("contextMade");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<Path>("expected");
    QTest::addColumn<QString>("reason");
    // What the log is warned of; empty for nothing.
    QTest::addColumn<QString>("warning");

    // Each reason quotes the renderer string unchanged, so rows that share a renderer reuse one
    // constant to keep the expected text in step.
    const QString llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const QString intel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
    QTest::newRow("llvmpipe") << llvmpipe << true << "" << Path::Raster
                              << "OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" is software" << "";
    QTest::newRow("softpipe") << "softpipe" << true << "" << Path::Raster << "OpenGL renderer \"softpipe\" is software" << "";
    QTest::newRow("swrast") << "Mesa X11 swrast" << true << "" << Path::Raster
                            << "OpenGL renderer \"Mesa X11 swrast\" is software" << "";
    QTest::newRow("Windows' software GL") << "GDI Generic Software Rasterizer" << true << "" << Path::Raster
                                          << "OpenGL renderer \"GDI Generic Software Rasterizer\" is software" << "";
    QTest::newRow("graphics card") << intel << true << "" << Path::Gl
                                   << "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\"" << "";
    QTest::newRow("no context") << "" << false << "" << Path::Raster << "no OpenGL context" << "";
    // A forced "gl" wins even over a software renderer or a failed context. As "GL" and " raster "
    // show, the value is matched without regard to case or surrounding spaces.
    QTest::newRow("forced gl over llvmpipe") << llvmpipe << true << "gl" << Path::Gl << "QUENROW_LIVE_VIEW=gl" << "";
    QTest::newRow("forced gl without context") << "" << false << "GL" << Path::Gl << "QUENROW_LIVE_VIEW=gl" << "";
    QTest::newRow("forced raster on a card") << intel << true << " raster " << Path::Raster
                                             << "QUENROW_LIVE_VIEW=raster" << "";
    // An unknown value falls back to the renderer-based choice. The warning quotes the trimmed
    // value and names the path that was actually used.
    QTest::newRow("unknown value ignored") << intel << true << "vulkan" << Path::Gl
                                           << "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\""
                                           << "QUENROW_LIVE_VIEW takes gl or raster; \"vulkan\" is ignored, gl is used";
    QTest::newRow("garbage on llvmpipe") << llvmpipe << true << " garbage " << Path::Raster
                                         << "OpenGL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\" is software"
                                         << "QUENROW_LIVE_VIEW takes gl or raster; \"garbage\" is ignored, raster is used";
    QTest::newRow("garbage without context") << "" << false << "1" << Path::Raster << "no OpenGL context"
                                             << "QUENROW_LIVE_VIEW takes gl or raster; \"1\" is ignored, raster is used";
    // A 300-character value is quoted as its first 40 characters plus an ellipsis, which keeps the
    // log line bounded.
    QTest::newRow("long garbage cut short") << intel << true << QString(300, 'x') << Path::Gl
                                            << "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\""
                                            << QString("QUENROW_LIVE_VIEW takes gl or raster; \"%1…\" is ignored, gl is used")
                                                   .arg(QString(40, 'x'));
    // A value of only spaces trims to empty and counts as unset, so no warning is given.
    QTest::newRow("blank is not set") << intel << true << "  " << Path::Gl
                                      << "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\"" << "";
}

void TestLivePath::choiceFollowsRendererAndVariable()
{
    QFETCH(QString, renderer);
    QFETCH(bool, contextMade);
    QFETCH(QString, variable);
    QFETCH(Path, expected);
    QFETCH(QString, reason);
    QFETCH(QString, warning);
    // Taking all inputs as arguments keeps `choose` free of GL and the environment, so every row
    // runs on any machine.
    const livepath::Choice choice = livepath::choose(renderer, contextMade, variable);
    QCOMPARE(choice.path, expected);
    QCOMPARE(choice.reason, reason);
    QCOMPARE(choice.warning, warning);
}

void TestLivePath::probeReadsThisMachinesRenderer()
{
    QString renderer;
    // `probeRenderer` reports success and fills the string through the pointer. This needs a
    // machine that can make a GL context.
    QVERIFY(livepath::probeRenderer(&renderer));
    QVERIFY(!renderer.isEmpty());
}

void TestLivePath::variableDecidesTheProcessAndIsLogged()
{
    // Before the first choice: the process decides once.
    qputenv(livepath::kVariable, "raster");
    // The expected log line must be registered before the `chosen()` call that emits it. The test
    // fails if it never appears.
    QTest::ignoreMessage(QtDebugMsg, "live view: raster (QUENROW_LIVE_VIEW=raster)");
    QCOMPARE(livepath::chosen(), Path::Raster);
    qputenv(livepath::kVariable, "gl");
    // Changing the variable after the first call has no effect, because the cached answer stands
    // for the rest of the process.
    QCOMPARE(livepath::chosen(), Path::Raster);
    YuvWidget view;
    // A default-built view takes the process choice. On raster it has neither a GL context nor any
    // `QOpenGLWidget` child.
    QCOMPARE(view.path(), Path::Raster);
    QVERIFY(!view.context());
    QVERIFY(view.findChildren<QOpenGLWidget*>().isEmpty());
    // An explicit path overrides the process choice, and the GL path holds exactly one
    // `QOpenGLWidget` child.
    YuvWidget gl(Path::Gl, nullptr);
    QCOMPARE(gl.findChildren<QOpenGLWidget*>().size(), 1);
}

QTEST_MAIN(TestLivePath)
#include "tst_livepath.moc"

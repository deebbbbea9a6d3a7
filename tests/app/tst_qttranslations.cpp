/*
 * Checks that installQtTranslations switches Qt's own widget texts to Chinese. A button box shows
 * the English Cancel caption before the call and Chinese Ok and Cancel captions after it. A
 * non-native Qt folder dialog built afterwards must carry the Chinese Cancel caption, and no
 * English one, among its buttons and labels.
 */
#include "app/qttranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsSpeakChinese();
};

void TestQtTranslations::standardButtonsSpeakChinese()
{
    {
        // Built in its own scope before translations are installed, so its caption is Qt's
        // untranslated text and the box is gone before the translations change.
        QDialogButtonBox before(QDialogButtonBox::Cancel);
        QVERIFY(before.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("Cancel")));
    }
    // Installing must report success, since every check after it needs the Chinese texts loaded
    // into the running application.
    QVERIFY(installQtTranslations(*qApp));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // startsWith rather than equality, so a mnemonic or suffix after the caption still passes; the
    // actual caption becomes the failure message.
    QVERIFY2(box.button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("取消")),
             qPrintable(box.button(QDialogButtonBox::Cancel)->text()));
    QVERIFY2(box.button(QDialogButtonBox::Ok)->text().startsWith(QStringLiteral("确定")),
             qPrintable(box.button(QDialogButtonBox::Ok)->text()));

    // Qt's own folder dialog, as the settings page's browse button opens it.
    QFileDialog dialog(nullptr, QStringLiteral("选择保存目录"));
    // The non-native dialog keeps its buttons and labels as Qt widgets that findChildren can reach
    // and that take Qt's translations.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QStringList captions;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        captions << button->text();
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        captions << label->text();
    // The caption is accepted with or without the mnemonic marker; the joined captions are printed
    // if neither is found.
    QVERIFY2(captions.contains(QStringLiteral("取消")) || captions.contains(QStringLiteral("取消(&C)")),
             qPrintable(captions.join('|')));
    QVERIFY2(!captions.contains(QStringLiteral("&Cancel")) && !captions.contains(QStringLiteral("Cancel")),
             qPrintable(captions.join('|')));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"

/*
 * Loads qtbase_zh_CN from Qt's translations folder into a translator owned by app, and deletes
 * that translator again when the file cannot be loaded.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qDebug() << "installQtTranslations: no qtbase_zh_CN in" << folder;
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

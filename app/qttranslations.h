#pragma once

class QCoreApplication;

// Installs Qt's own Chinese translations on app, so that standard dialogs and buttons (folder
// and file dialogs, Cancel, Open) speak the program's language. The translator is a child of
// app. Returns false when the translation file is not installed; the dialogs then stay English.
bool installQtTranslations(QCoreApplication& app);

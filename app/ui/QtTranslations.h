#pragma once
// Qt's own texts (standard buttons, file, print and preview dialogs) in
// Russian, whatever the desktop's language is.

class QCoreApplication;

// Installs Qt's Russian translations from Qt's translations folder into
// `app`. False when they are not installed there (Qt's texts then stay
// English; the program's own texts are Russian in any case).
bool LoadQtTranslations(QCoreApplication& app);

/*
 * Tries the catalogue in each folder in turn and installs the first one that loads.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace talvik {

namespace {

const QString kCatalogue = QStringLiteral("qtbase_ru");

}  // namespace

bool LoadQtTranslations(QCoreApplication& app) {
  const QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
  // The installed translator must outlive this call, so the application owns it as parent; it is
  // deleted here only when nothing loaded.
  auto* translator = new QTranslator(&app);
  for (const QString& folder : folders) {
    if (translator->load(kCatalogue, folder)) return QCoreApplication::installTranslator(translator);
  }
  delete translator;
  return false;
}

}  // namespace talvik

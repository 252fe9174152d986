// Qt's own texts in Russian once the catalogue is installed: the message
// box buttons and the command line parser's errors the operator reads.
#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "qt_translations.h"

namespace talvik {
namespace {

TEST(QtTranslations, QtsOwnTextsBecomeRussian) {
  ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance())) << "qtbase_ru.qm not found (qt6-translations-l10n)";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  QCommandLineParser parser;
  EXPECT_FALSE(parser.parse({QStringLiteral("talvarc-cli"), QStringLiteral("--frobnicate")}));
  EXPECT_TRUE(parser.errorText().contains(QStringLiteral("frobnicate")));
  EXPECT_FALSE(parser.errorText().contains(QStringLiteral("Unknown option"))) << parser.errorText().toStdString();
}

}  // namespace
}  // namespace talvik

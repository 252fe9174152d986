/*
 * Shows a message box about the missing report folder and creates the folder when its button is
 * pressed. The box is modeless, so the call returns at once and the rest happens in the click
 * handler. A failed try opens a new box with the reason on top, from which the operator can try
 * again; success opens a second kind of box naming the folder.
 */
#include "first_start_note.h"

#include <QMessageBox>
#include <QPushButton>

#include "form_parts.h"
#include "system_error_text.h"

namespace talvik {

using namespace form;

namespace {

const QString kCreatedTitle = QStringLiteral("talvarc: каталог отчетов создан");
const QString kCreatedText = QStringLiteral(
    "Каталог отчетов создан:\n%1\n\nОтчеты записываются в него после идентификации прибора: нажмите «Старт».");
const QString kNotCreated = QStringLiteral("Не удалось создать каталог: %1\n\n");

}  // namespace

QString CreateReportFolder(const std::filesystem::path& reports) {
  std::error_code ec;
  std::filesystem::create_directories(reports, ec);
  if (!ec && std::filesystem::is_directory(reports, ec)) return {};
  // A path that exists but is no folder can leave the error code clear. It is set here because an
  // empty result means success to the caller.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return QString::fromStdString(SystemErrorText(ec));
}

void ShowFirstStartNote(QWidget* parent, const std::filesystem::path& reports, const std::filesystem::path& root,
                        const QString& reason) {
#ifdef _WIN32
  (void)root;
  QString text = kNoReportDirText.arg(QString::fromStdString(reports.string()), ShellWord(reports));
#else
  // All four values go in with one call, so a percent sign in a path is not taken for a
  // placeholder.
  QString text = kNoReportDirText.arg(QString::fromStdString(reports.string()), ShellWord(reports),
                                      QString::fromStdString((root / "comN").string()), ShellWord(root / "com1"));
#endif
  if (!reason.isEmpty()) text = kNotCreated.arg(reason) + text;
  auto* box = new QMessageBox(QMessageBox::Warning, kNoReportDirTitle, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("NoReportDirBox"));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands can be copied
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* create = box->addButton(kCreateFolderButton, QMessageBox::ActionRole);
  create->setObjectName(QStringLiteral("CreateReportFolder"));
  // Captures the paths by value: the function has long returned when the button is pressed. A
  // click on any button closes the box, hence the new one after a failure.
  QObject::connect(box, &QMessageBox::buttonClicked, parent, [parent, reports, root, create](QAbstractButton* b) {
    if (b != create) return;
    const QString why = CreateReportFolder(reports);
    if (!why.isEmpty()) {
      ShowFirstStartNote(parent, reports, root, why);  // the note stays, now with the reason
      return;
    }
    auto* done = new QMessageBox(QMessageBox::Information, kCreatedTitle,
                                 kCreatedText.arg(QString::fromStdString(reports.string())), QMessageBox::Ok, parent);
    done->setObjectName(QStringLiteral("ReportDirCreatedBox"));
    done->setTextInteractionFlags(Qt::TextSelectableByMouse);
    done->setAttribute(Qt::WA_DeleteOnClose);
    done->setModal(false);
    done->show();
  });
  box->setModal(false);
  box->show();
}

}  // namespace talvik

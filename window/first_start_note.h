#pragma once
// First start on a fresh account: the report folder is missing. The note
// says where it belongs and offers to create it; it never holds up the
// window (modeless) and stays, with the reason, when the folder cannot be made.
#include <QString>

#include <filesystem>

class QWidget;

namespace talvik {

inline const QString kCreateFolderButton = QStringLiteral("Создать каталог");

// reports: <root>/arc; root: <root>; reason: why an earlier try failed, or empty.
void ShowFirstStartNote(QWidget* parent, const std::filesystem::path& reports, const std::filesystem::path& root,
                        const QString& reason = {});

// Creates reports (and the root above it); empty on success, else why not.
QString CreateReportFolder(const std::filesystem::path& reports);

}  // namespace talvik

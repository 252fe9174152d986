#pragma once
// Qt's own texts (the buttons of message boxes, the print and file dialogs,
// the command line parser's errors) in Russian, as every text of ours is.
class QCoreApplication;

namespace talvik {

// Installs Qt's Russian catalogue when it can be found: beside the program
// (translations/, as the Windows zip carries it), then Qt's own folder.
// False when none was found; the programs then run with Qt's English.
bool LoadQtTranslations(QCoreApplication& app);

}  // namespace talvik

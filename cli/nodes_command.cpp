// talvarc-cli nodes: the node directories into the store, and the store's nodes.
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "cli_options.h"
#include "node_import.h"
#include "platform_paths.h"
#include "reading_store.h"
#include "round_commands.h"
#include "store_location.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli nodes import [ФАЙЛ...] [--db URL]\n"
    "               talvarc-cli nodes list [--json] [--db URL]\n"
    "Узлы справочника в базе показаний, для обходов нескольких компьютеров (talvarc-cli poll):\n"
    "  import   узлы файлов справочника (формат gsm_csd.ini, по умолчанию <корень>/gsm_csd.ini) по названию;\n"
    "           повторный импорт ничего не удваивает, узел, которого больше нет в файлах, выводится из\n"
    "           обходов (не удаляется); в базе узлов может быть больше 255 (несколько файлов)\n"
    "  list     узлы базы: название, телефон, адрес, выведен ли из обходов (--json: объект JSON на узел)\n"
    "Коды выхода: 0 готово, 2 неверные параметры или файл, 3 база не открылась.\n";
const char kNoFile[] = "файла справочника нет или он не читается: %1";
const char kEmptyFile[] = "в справочнике %1 нет узлов: импорт не выполнен (узлы базы не выведены из обходов)";
const char kImported[] = "узлов добавлено %1, изменено %2, без изменений %3, выведено из обходов %4\n";
const char kRetired[] = "выведен из обходов";

CommandOutput Usage(const QString& why) {
  return {kExitUsage, {}, "talvarc-cli nodes: " + why.toStdString() + "\nСправка: talvarc-cli nodes --help\n"};
}

CommandOutput StoreFailed(const QString& why) {
  return {kExitCannotOpen, {}, "talvarc-cli nodes: " + why.toStdString() + "\n"};
}

}  // namespace

// Checks what it can before the store is opened, then runs one of the two actions. Nothing is
// printed here: the text for stdout and stderr goes back in the CommandOutput. The arguments must
// begin with the program name and the word "nodes".
CommandOutput RunNodesCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  // With this mode "-db URL" reads as --db, not as the single letters d and b.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOption(QCommandLineOption(QStringLiteral("db"), {}, QStringLiteral("URL")));
  for (const char* name : {"json", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  // The parser skips the first element as the program name, so that one stays. If "nodes" stayed
  // too, it would be the first positional argument and be taken for the action: {talvarc-cli,
  // nodes, list, --json} has to become {talvarc-cli, list, --json}.
  args.removeAt(1);  // "nodes"
  if (!parser.parse(args)) return Usage(parser.errorText());
  // Tested before the action, so "nodes --help" works with no action given.
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  QStringList rest = parser.positionalArguments();
  // After takeFirst, rest holds only what follows the action: the files of an import, or an excess
  // word for list.
  const QString action = rest.isEmpty() ? QString() : rest.takeFirst();
  if (action != QStringLiteral("import") && action != QStringLiteral("list"))
    return Usage(QStringLiteral("нужно import или list"));
  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return Usage(choice.error);
  ReadingStore store(*choice.location);

  if (action == QStringLiteral("list")) {
    if (!rest.isEmpty()) return Usage(QStringLiteral("лишнее \"%1\"").arg(rest.front()));
    // Open returns the reason for a failure, so an empty string means it succeeded. Listing needs
    // no write access.
    const QString why = store.Open(ReadingStore::OpenMode::ReadOnly);
    if (!why.isEmpty()) return StoreFailed(why);
    const poll::NodeList list = poll::ListNodes(store);
    if (!list.error.isEmpty()) return StoreFailed(list.error);
    CommandOutput out;
    const bool json = parser.isSet(QStringLiteral("json"));
    for (const poll::StoredNode& n : list.nodes) {
      if (json) {
        const QJsonObject o{{QStringLiteral("name"), QString::fromStdString(n.name)},
                            {QStringLiteral("phone"), QString::fromStdString(n.phone)},
                            {QStringLiteral("address"), QString::fromStdString(n.address)},
                            {QStringLiteral("retired"), n.retired}};
        // Compact JSON has no line breaks of its own, so each output line is one whole object and
        // can be parsed separately.
        out.out += QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n";
      } else {
        // The fourth tab field appears only for a retired node; a node still in the rounds has
        // three fields.
        out.out += n.name + "\t" + n.phone + "\t" + n.address + (n.retired ? std::string("\t") + kRetired : "") + "\n";
      }
    }
    return out;
  }

  // The parser knows --json for both actions, so import has to refuse it itself.
  if (parser.isSet(QStringLiteral("json"))) return Usage(QStringLiteral("--json только с list"));
  std::vector<std::filesystem::path> files;
  for (const QString& f : rest) files.emplace_back(f.toStdString());
  if (files.empty()) files.push_back(NodeDirectoryPath());
  std::vector<NodeDirectory> directories;
  for (const std::filesystem::path& f : files) {
    std::error_code ec;
    // The error_code form returns false for a missing or unreachable path instead of throwing.
    if (!std::filesystem::is_regular_file(f, ec))
      return Usage(QString::fromUtf8(kNoFile).arg(QString::fromStdString(f.string())));
    NodeDirectory d;
    LoadNodeDirectory(f, d);
    // An empty or unreadable directory would retire every node.
    if (d.count == 0) return Usage(QString::fromUtf8(kEmptyFile).arg(QString::fromStdString(f.string())));
    directories.push_back(d);
  }
  const QString why = store.Open();
  if (!why.isEmpty()) return StoreFailed(why);
  // All directories go in one call because a node is retired when it is in none of the files.
  // Imported one at a time, the second file would retire the nodes of the first.
  const poll::ImportCount c = poll::ImportNodes(store, directories);
  if (!c.error.isEmpty()) return StoreFailed(c.error);
  CommandOutput out;
  out.out = QString::fromUtf8(kImported).arg(c.added).arg(c.changed).arg(c.unchanged).arg(c.retired).toStdString();
  // Skipped nodes are told on stderr and leave the exit code as it is.
  for (const std::string& s : c.skipped) out.err += "talvarc-cli nodes: " + s + "\n";
  return out;
}

}  // namespace talvik::cli

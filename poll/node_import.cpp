/*
 * Brings the nodes table in line with a list of directories, and reads that table back sorted by
 * name. ImportNodes works in one transaction: it loads the whole table into a map, then checks
 * each directory entry against the map to insert it, update it or count it as unchanged, and last
 * retires the stored nodes that no directory named. Since the comparison uses the map, the table
 * must not be written between the load and the commit by anything but this import.
 */
#include "node_import.h"

#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <set>

#include "round_store.h"
#include "store_error_text.h"

namespace talvik::poll {

namespace {

const char kNoName[] = "узел %d файла %d без названия name_u%d: пропущен";
const char kTwice[] = "узел \"%s\" уже взят из файла раньше: второй пропущен";

template <class... A>
std::string Format(const char* format, A... args) {
  // snprintf ends the text within 512 bytes, so a very long node name is cut and cannot overrun
  // the buffer.
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

ImportCount ImportNodes(ReadingStore& store, const std::vector<NodeDirectory>& directories) {
  ImportCount count;
  const StoreDriver driver = store.Location().driver;
  QSqlDatabase db = store.Database();
  QSqlQuery q(db);
  // Takes the error text first, then rolls back. It returns a fresh ImportCount, so the counts of
  // work just undone never reach the caller.
  const auto fail = [&](const QSqlQuery& failed) {
    ImportCount c;
    c.error = StoreErrorText(failed.lastError(), driver);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return c;
  };
  // In SQLite, IMMEDIATE takes the write lock here, before the table is read. A plain BEGIN would
  // leave it to the first write, when another writer could already have made the map stale.
  if (!q.exec(driver == StoreDriver::Postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
    return fail(q);
  std::map<std::string, StoredNode> stored;
  if (!q.exec(QStringLiteral("SELECT name, phone, address, retired FROM nodes"))) return fail(q);
  while (q.next())
    stored[q.value(0).toString().toStdString()] = {q.value(0).toString().toStdString(),
                                                   q.value(1).toString().toStdString(),
                                                   q.value(2).toString().toStdString(), q.value(3).toInt() != 0};
  // Ends the SELECT, so that no open cursor stands in the way of the writes and the commit.
  q.finish();

  // Names taken so far from all the directories together. It finds repeats, and after the loop it
  // decides who is retired.
  std::set<std::string> seen;
  QSqlQuery add(db), change(db);
  add.prepare(QStringLiteral("INSERT INTO nodes (name, phone, address, retired, imported_at) VALUES (?, ?, ?, 0, %1)")
                  .arg(DbNowText(driver)));
  change.prepare(QStringLiteral("UPDATE nodes SET phone = ?, address = ?, retired = 0, imported_at = %1 WHERE name = ?")
                     .arg(DbNowText(driver)));
  for (std::size_t f = 0; f < directories.size(); ++f) {
    const NodeDirectory& dir = directories[f];
    for (int n = 1; n <= dir.count; ++n) {
      // Directory entries are numbered from 1, and the same index serves names, phones and
      // addresses.
      const std::size_t i = static_cast<std::size_t>(n);
      const std::string& name = dir.names[i];
      if (name.empty()) {
        count.skipped.push_back(Format(kNoName, n, static_cast<int>(f) + 1, n));
        continue;
      }
      // insert gives false for a name already there, whether from this file or an earlier one. The
      // later entry is skipped even if its phone or address differs.
      if (!seen.insert(name).second) {
        count.skipped.push_back(Format(kTwice, name.c_str()));
        continue;
      }
      const auto it = stored.find(name);
      if (it == stored.end()) {
        add.addBindValue(QString::fromStdString(name));
        add.addBindValue(QString::fromStdString(dir.phones[i]));
        add.addBindValue(QString::fromStdString(dir.addresses[i]));
        if (!add.exec()) return fail(add);
        ++count.added;
      } else if (it->second.phone != dir.phones[i] || it->second.address != dir.addresses[i] || it->second.retired) {
        // A retired node that is back in a directory comes here even with the same phone and
        // address, because the UPDATE also clears its retired mark. The values are bound in the
        // order of the placeholders, the name last.
        change.addBindValue(QString::fromStdString(dir.phones[i]));
        change.addBindValue(QString::fromStdString(dir.addresses[i]));
        change.addBindValue(QString::fromStdString(name));
        if (!change.exec()) return fail(change);
        ++count.changed;
      } else {
        ++count.unchanged;
      }
    }
  }
  QSqlQuery retire(db);
  retire.prepare(QStringLiteral("UPDATE nodes SET retired = 1 WHERE name = ?"));
  // Goes over the nodes stored before this import. Those already retired are passed over, so the
  // count tells only the newly retired; an empty list of directories would retire every node.
  for (const auto& [name, node] : stored) {
    if (node.retired || seen.count(name) > 0) continue;
    retire.addBindValue(QString::fromStdString(name));
    if (!retire.exec()) return fail(retire);
    ++count.retired;
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(q);
  return count;
}

NodeList ListNodes(ReadingStore& store) {
  NodeList list;
  QSqlQuery q(store.Database());
  if (!q.exec(QStringLiteral("SELECT name, phone, address, retired FROM nodes ORDER BY name"))) {
    list.error = StoreErrorText(q.lastError(), store.Location().driver);
    return list;
  }
  while (q.next())
    list.nodes.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                          q.value(2).toString().toStdString(), q.value(3).toInt() != 0});
  return list;
}

}  // namespace talvik::poll

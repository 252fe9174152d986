#pragma once
// Attention items an operator acknowledged: who, when, and the comment, by
// the item's key (month, meter: serial and node, kind, since), so an item stays acknowledged
// while its day count grows and a new month's item is new.
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <string>

namespace talvik::web {

struct Acknowledgement {
  std::string login, at, comment;
};

std::string AttentionKey(const std::string& month, const std::string& serial, const std::string& node,
                         const char* kindName, const std::string& since);
QString Acknowledge(QSqlDatabase& db, const std::string& key, const std::string& login, const std::string& comment);
// Every acknowledgement of the month, by key.
std::map<std::string, Acknowledgement> Acknowledgements(QSqlDatabase& db, const std::string& month);

}  // namespace talvik::web

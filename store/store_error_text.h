#pragma once
// The store's errors in Russian: our short text for the driver's codes an
// operator meets (a full disk, a read-only or damaged file, a busy store, no
// server, a refused login, no rights, no password, a lost server), with the
// driver's own text after it in brackets on one line
// for searching; any other error as the driver says it.
#include <QSqlError>
#include <QString>

#include "store_location.h"

namespace talvik {

QString StoreErrorText(const QSqlError& error, StoreDriver driver);

}  // namespace talvik

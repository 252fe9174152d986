#pragma once
// The store's tables, versioned: schema_version holds the version the file
// or database was last brought to, and each step of the table of migrations
// brings it one version on, in one transaction. A store newer than this
// program is refused before anything is changed.
#include <QSqlDatabase>
#include <QString>

#include "store_location.h"

namespace talvik {

inline constexpr int kStoreSchemaVersion = 5;

// The version the store holds: 0 for an empty one, -1 when it cannot be read
// (then error says why).
int StoredSchemaVersion(QSqlDatabase& db, QString* error);

// Why a store of a newer schema version is not used.
QString NewerStoreText(int storedVersion);

// Brings the store to `target` (the current version unless a test asks for
// an older one). Returns the Russian reason on failure, empty on success.
QString MigrateStore(QSqlDatabase& db, StoreDriver driver, int target = kStoreSchemaVersion);

}  // namespace talvik

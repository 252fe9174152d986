#pragma once
// The identifications that changed a meter's format, kept apart so that a
// fleet's month finds its formats in a few rows a meter, not in every
// identification of the month: of a meter's good identifications (all of
// kFormatParameters read ok) in time order (ended_at, then job), the first
// and each whose reads of kFormatReads differ from the good one before it
// (after a job stored out of time order perhaps a repeat too). Every good
// identification left out read what the latest change before it read, so
// ChooseFormat gives the same over these rows as over all of them.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <cstdint>

#include "meter_format.h"
#include "meter_parameters.h"
#include "store_location.h"

namespace talvik {

// The reads an identification's format is taken from: the serial, the
// reporting day and kFormatParameters.
inline constexpr std::array<std::uint8_t, 8> kFormatReads{
    0, kReportingDayParameter, kFormatParameters[0], kFormatParameters[1], kFormatParameters[2],
    kFormatParameters[3], kFormatParameters[4], kFormatParameters[5]};

// "(0, 3, 9, ...)" and "(9, 10, ...)" for an SQL IN.
QString FormatReadsList();
QString FormatParametersList();

// Files the identification job just written (its values stored) among the
// format changes when it is one, and the good one after it when that now is
// one. Inside the job's transaction; false on failure, q then holds the error.
bool NoteFormatChange(QSqlQuery& q, StoreDriver driver, qlonglong meter, qlonglong job, const QString& ended);

// The statement that fills the (empty) table from the stored identifications.
QString FillFormatChangesSql(StoreDriver driver);
// The table made again from the stored identifications, for rows written
// straight into jobs and job_values (a benchmark's). Empty on success, else the reason.
QString RefillFormatChanges(QSqlDatabase& db, StoreDriver driver);

}  // namespace talvik

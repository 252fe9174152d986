#pragma once
// What the rows of the rounds say, for `talvarc-cli rounds`: each round's
// nodes by state and the hosts holding leases, and each node of one round.
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "reading_store.h"

namespace talvik::poll {

struct RoundSummary {
  std::string name, jobs, created, ended;  // ended empty while it runs
  int total = 0, done = 0, failed = 0, leased = 0, pending = 0;
  std::map<std::string, int> leasedByHost;
};

struct RoundNodeRow {
  std::string name, state, lastError, host;  // host: the last poller that claimed it
  int tries = 0, failures = 0;
};

template <class Row>
struct Rows {
  std::vector<Row> rows;
  QString error;  // Russian; empty when read
};

Rows<RoundSummary> RoundSummaries(ReadingStore& store);
// The nodes of the round `name` by name; an unknown round gives an error.
Rows<RoundNodeRow> RoundNodes(ReadingStore& store, const QString& name);

}  // namespace talvik::poll

#pragma once
// The one check a PostgreSQL test makes first: without a running cluster the
// test is skipped, or fails where a cluster is required (PgCluster::Required),
// so that a run which never reached PostgreSQL cannot pass as if it had.
#include <gtest/gtest.h>

#include "pg_cluster.h"

#define TALVIK_NEED_POSTGRES(pg)                                                                    \
  if ((pg).Available()) {                                                                        \
  } else if (::talvik::testing::PgCluster::Required())                                           \
    FAIL() << "PostgreSQL cluster not started, and this run requires it: " << (pg).Why();        \
  else                                                                                           \
    GTEST_SKIP() << "PostgreSQL cluster not started: " << (pg).Why()

// The station query's work budget: a progress handler that counts checks down.
#include "station/station_query.h"

#include <sqlite3.h>

namespace pyx {

namespace {

int SpendBudget(void* budget) {
  int& left = static_cast<StepBudget*>(budget)->left;
  return --left < 0 ? 1 : 0;
}

} // namespace

void InstallStepBudget(sqlite3* connection, StepBudget& budget) {
  sqlite3_progress_handler(connection, kStepsPerCheck, &SpendBudget, &budget);
}

void RemoveStepBudget(sqlite3* connection) {
  sqlite3_progress_handler(connection, 0, nullptr, nullptr);
}

} // namespace pyx

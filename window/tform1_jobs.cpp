// TForm1's job buttons: each runs its job through RunJob.
#include "tform1.h"

#include "form_parts.h"

namespace talvik {

using namespace form;

// --------------------------------------------------------------------- jobs

void TForm1::Button2Click() {
  RunJob([this] {
    try {
      RunIdentificationJob(state_.link, state_.values, state_.energyUnit, state_.columns, state_.ident, state_.files,
                           host_);
    } catch (...) {
      // Ended by Stop, the window's close or a file that could not be made:
      // it has ended all the same, and the hang-up must stay reachable.
      host_.EnableHangUp();
      throw;
    }
  }, StoredJob::Identification);
}

void TForm1::Button4Click() {
  RunJob([this] { RunCurrentValuesJob(state_.link, state_.values, state_.columns, state_.divisor, host_); },
         StoredJob::Current);
}

void TForm1::Button5Click() {
  RunJob([this] { RunClockReadJob(state_.link, host_); });
}

void TForm1::Button6Click() {
  RunJob([this] { RunClockSetJob(state_.link, host_); });
}

void TForm1::Button9Click() { RunArchiveWithCharts(RunHourlyJob, ChartArchive::Hourly, StoredJob::Hourly); }

void TForm1::Button10Click() {
  RunJob([this] { RunArchiveJob(RunHourlyDump, state_, host_); });
}

void TForm1::Button11Click() { RunArchiveWithCharts(RunDailyJob, ChartArchive::Daily, StoredJob::Daily); }

void TForm1::Button12Click() { RunArchiveWithCharts(RunMonthlyJob, ChartArchive::Monthly, StoredJob::Monthly); }

// The archive job, then its charts of the date it took from the picker.
void TForm1::RunArchiveWithCharts(JobResult (&job)(ArchiveJobContext&), ChartArchive archive, StoredJob stored) {
  RunJob([this, &job, archive] {
    const PcDateTime picked = host_.PickedDate();
    RunArchiveJob(job, state_, host_);
    ShowArchiveCharts(archive, picked);
  }, stored);
}

void TForm1::ShowArchiveCharts(ChartArchive archive, const PcDateTime& picked) {
  if (closing_) return;
  if (chartView_ == nullptr) chartView_ = new ChartView(this);
  chartView_->ShowCharts(ArchiveCharts(archive, state_.archives, state_.values, state_.energyUnit, state_.columns,
                                       DaysInMonth(picked.year, picked.month), host_.DecimalSeparator()),
                         picked);
  chartView_->show();
  chartView_->raise();
}

void TForm1::Button15Click() {
  RunJob([this] {
    RunParameterReportJob(state_.link, state_.values, state_.parameters, state_.ident, state_.files, host_);
  }, StoredJob::Parameters);
}

}  // namespace talvik

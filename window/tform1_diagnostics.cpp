// TForm1's link diagnostics: the status bar's counters and the debug view.
#include "tform1.h"

#include "form_parts.h"

namespace talvik {

using namespace form;

// -------------------------------------------------------------- diagnostics

void TForm1::Timer1Timer() {
  const LinkCounters& c = state_.link.counters;
  SetCaption(label49_, kRequestsText + QString::number(c.requests));
  SetCaption(label50_, kTimeoutsText + QString::number(c.timeouts));
  SetCaption(label51_, kErrorsText + QString::number(c.errors));
  // Must follow the request count and precede the copy loop: the failure text replaces the count
  // in panel 1 until a tick finds the flag no longer 1.
  if (state_.link.session.failureFlag == 1) SetCaption(label49_, kLinkFailureText);
  const QLabel* sources[4] = {label49_, label50_, label51_, label52_};
  for (int i = 0; i < 4; ++i) SetPanelText(panels_[i], sources[i]->text());
}

// Copies label52_ at once instead of waiting for Timer1's next tick; does nothing until both
// labels are built.
void TForm1::ShowJobStatusPanel() {
  if (panels_[3] != nullptr && label52_ != nullptr) SetPanelText(panels_[3], label52_->text());
}

// Bypasses RunJob, so a running job does not refuse it.
void TForm1::Button3Click() {
  for (const std::string& line : DebugViewLines(state_.link, host_.DecimalSeparator())) host_.AppendDebugLine(line);
}

}  // namespace talvik

// WindowHost: what a job needs of the window, on its controls.
#include "tform1.h"

#include "form_parts.h"

namespace talvik {

using namespace form;

// Stop and window closing end a running job by exception: JobAborted leaves through the job's own
// calls, so no return value has to be checked.
void WindowHost::ProcessMessages() {
  if (form_.closing_ || form_.stopRequested_) throw JobAborted();
  QCoreApplication::processEvents();
  // The events just handled may include the Stop click, which sets stopRequested_, so the flags
  // are read again before the job resumes.
  if (form_.closing_ || form_.stopRequested_) throw JobAborted();
}

void WindowHost::SetProgress(int percent) { form_.progressBar1_->setValue(percent); }
void WindowHost::SetJobStatus(const std::string& text) { SetCaption(form_.label52_, Shown(text)); }
void WindowHost::AppendDebugLine(const std::string& text) { form_.memo1_->appendPlainText(Shown(text)); }
void WindowHost::SetDialStatus(const std::string& text) { SetCaption(form_.label47_, Shown(text)); }
void WindowHost::SetCountText(const std::string& text) { SetCaption(form_.label1_, Shown(text)); }
void WindowHost::SetTimeStampText(const std::string& text) { form_.edit3_->setText(Shown(text)); }
void WindowHost::SetBaseNameText(const std::string& text) { form_.edit2_->setText(Shown(text)); }
void WindowHost::EnableHangUp() { form_.button8_->setEnabled(true); }

void WindowHost::ShowQuantity(Quantity quantity, const std::string& text) {
  // A quantity whose label pointer is null is skipped.
  if (QLabel* label = form_.quantityLabels_[static_cast<std::size_t>(quantity)]) SetCaption(label, Shown(text));
}

PcDateTime WindowHost::Now() { return PcNow(); }

PcDateTime WindowHost::PickedDate() {
  // The day comes from the picker, the time of day from pickerTime_.
  return ToPc(QDateTime(form_.dateTimePicker1_->date(), form_.pickerTime_));
}

char WindowHost::DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  const std::string bytes = Sent(point);
  // The result is one char, so an empty or multi-byte separator falls back to '.', while "," gives
  // ','.
  return bytes.size() == 1 ? bytes[0] : '.';
}

}  // namespace talvik

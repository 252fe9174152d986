// TForm1's line session (Start, Stop) and the GSM call (node box, dial,
// connect wait, hang-up).
#include "tform1.h"

#include "dial_text.h"
#include "form_parts.h"
#include "input_error.h"
#include "line_factory.h"

namespace talvik {

using namespace form;

// ---------------------------------------------------------------- Start/Stop

void TForm1::Button13Click() {
  Guarded([this] {
    ZeroCounters(state_.link);
    state_.ident.serialKnown = false;  // another meter may be on the line now
    timer1_->start();
    button14_->setEnabled(true);
    button7_->setEnabled(true);
    button13_->setEnabled(false);
    state_.link.session.deviceAddress = ParseLinkByte(Sent(comboBox11_->currentText()));
    if (TcpChosen()) {
      startedLine_ = "TCP " + Sent(editAddress_->text());
      if (!ConnectTcpLine()) return;
    } else {
      UseSerialLine();
      // A device picked by its name has no COM number: the serial layer gets the device itself.
      const std::string device = portBox_->ChosenDevice();
      startedDevice_ = device;
      state_.link.session.portNumber = device.empty() ? ParseLinkByte(Sent(PortNumberText(comboBox1_->currentText())))
                                                      : static_cast<std::uint8_t>(kPortOfChosenDevice);
      startedLine_ = device.empty() ? "COM" + std::to_string(state_.link.session.portNumber) : device;
      // Only the window's own line learns the device; a line a test gives it keeps its mapping.
      if (ownSerial_) UseDeviceForPort(*ownSerial_, static_cast<std::uint8_t>(kPortOfChosenDevice), device);
      CloseChosenPort(state_.link);
      const int speedIndex = ItemIndex(comboBox10_);
      host_.AppendDebugLine("speed=" + std::to_string(speedIndex));
      if (!OpenAtSpeedIndex(state_.link, speedIndex)) ShowPortOpenFailure(state_.link.session.portNumber);
    }
    // On a port that did not open the identification fails as values, as every exchange there does.
    if (!checkBox2_->isChecked()) StartIdentification();
  });
}

void TForm1::ShowStopped() {
  if (closing_) return;
  SetCaption(label52_, kStoppedText);
  progressBar1_->setValue(0);
  Timer1Timer();  // the diagnostics timer is off now: show the last counters and the text once
}

void TForm1::Button14Click() {
  // A running job ends at its next exchange instead of going on over the
  // closed port and claiming a result.
  if (jobRunning_) stopRequested_ = true;
  Guarded([this] { EndStart(); });
}

// What Stop does, and a Start whose line could not be had.
void TForm1::EndStart() {
  button13_->setEnabled(true);
  button14_->setEnabled(false);
  timer1_->stop();
  button7_->setEnabled(false);
  button8_->setEnabled(false);
  CloseLinkPort(state_.link);
  state_.files.Close();
}

// ---------------------------------------------------------------------- GSM

void TForm1::ComboBox3Change() {
  const int slot = ItemIndex(comboBox3_) + 1;
  edit1_->setText(Shown(state_.nodes.phones[static_cast<std::size_t>(slot)]));
  const std::string& address = state_.nodes.addresses[static_cast<std::size_t>(slot)];
  if (!address.empty()) ShowNodeAddress(address);
}

void TForm1::Button7Click() {
  Guarded([this] {
    const std::string phoneText = Sent(edit1_->text());
    // Nothing goes to the modem that is not a dial line: an empty text would
    // leave it in command mode echoing every frame, a CR would start another command.
    if (const std::string problem = DialTextProblem(phoneText); !problem.empty()) throw InputError(problem);
    Dial(phoneText);
  });
}

void TForm1::Dial(const std::string& phoneText) {
  if (closing_) return;
  if (jobRunning_) {
    pendingPhoneText_ = phoneText;  // the last press wins
    dialPending_ = true;
    return;
  }
  SendDialCommand(state_.link, phoneText);
  state_.ident.serialKnown = false;  // a call reaches another node's meter
  if (!timer2_->isActive()) timer2_->start();  // a second dial keeps the first wait
  host_.SetDialStatus(kDialingStatus);
}

void TForm1::Timer2Timer() {
  timer2_->stop();
  StartIdentification();
}

void TForm1::Button8Click() {
  Guarded([this] {
    if (!timer3_->isActive()) timer3_->start();
    SendEscape(state_.link);
    host_.SetDialStatus(kHangingUpStatus);
  });
}

void TForm1::Timer3Timer() {
  Guarded([this] {
    host_.SetDialStatus(kHungUpStatus);
    timer3_->stop();
    SendHangUp(state_.link);
  });
}

}  // namespace talvik

// TForm1's TCP line: the port box's item «TCP», the edit «Адрес:» in the row
// below the frame, and what Start does when «TCP» is chosen. The GSM call
// and its controls stay as they are.
#include "tform1.h"

#include "form_parts.h"
#include "input_error.h"
#include "line_factory.h"
#include "qt_tcp_line.h"

namespace talvik {

using namespace form;

void TForm1::BuildTcpLine() {
  portBox_->AddFixedItem(kTcpPortItem);  // after the COM numbers and the devices, kept by every refill
  MakeLabel(this, "AddressCaption2", kAddressCaption, 302, 522, 44, 16);
  editAddress_ = Named(new QLineEdit(this), "EditAddress", kAddressCaption);
  editAddress_->setGeometry(348, 518, 170, 25);
  editAddress_->setPlaceholderText(kAddressPlaceholder);
  editAddress_->setToolTip(kAddressTip);
  editAddress_->setStatusTip(kAddressTip);
}

bool TForm1::TcpChosen() const { return PortNumberText(comboBox1_->currentText()) == kTcpPortItem; }

void TForm1::UseSerialLine() { state_.link.serial = options_.serial; }

bool TForm1::ConnectTcpLine() {
  const std::optional<TcpAddress> address = ParseTcpAddress(Sent(editAddress_->text()));
  if (!address) throw InputError(Sent(kBadAddressText.arg(editAddress_->text())));
  // One line object for the run: a receive of a job may still wait on it.
  if (!tcpLine_) tcpLine_ = MakeTcpLine(*address, LineWaiting::kResponsive);
  tcpLine_->SetAddress(*address);
  state_.link.serial = tcpLine_.get();
  state_.link.session.portNumber = LinePortNumber(LineDescription::Tcp(*address));
  CloseChosenPort(state_.link);
  const QString where = Shown(TcpAddressText(*address));
  SetCaption(label52_, kConnectingText.arg(where));
  Timer1Timer();  // the status bar shows it while the connect waits
  if (tcpLine_->OpenCom(state_.link.session.portNumber, 0, kDataBits, kParityNone, kOneStopBit) != 0) {
    // Stop, or the window closing, ended the wait: nothing to tell, nothing to read.
    if (closing_ || button13_->isEnabled()) {
      SetCaption(label52_, kStoppedText);
      return false;
    }
    // No line, nothing to identify: the Start ends and can be pressed again.
    ShowPortOpenFailure(state_.link.session.portNumber);
    EndStart();
    SetCaption(label52_, kNotConnectedText.arg(where));
    Timer1Timer();
    return false;
  }
  SetCaption(label52_, kConnectedText.arg(where));
  return true;
}

void TForm1::ShowNodeAddress(const std::string& address) {
  editAddress_->setText(Shown(address));
  comboBox1_->setCurrentIndex(comboBox1_->findText(kTcpPortItem));
}

}  // namespace talvik

#pragma once
// The line settings remembered between runs: speed, address, port number
// (or «TCP»), the gsm box and the last chosen node, in the platform's settings store
// (on Linux an INI file under the user's config directory), and the address
// of the TCP line. Nothing else.
#include <QString>

#include "settings_names.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace talvik {

struct LineControls {
  QComboBox* speed;    // ComboBox10
  QComboBox* address;  // ComboBox11
  QComboBox* port;     // ComboBox1
  QCheckBox* gsm;      // CheckBox2
  QComboBox* node;     // ComboBox3
  QLineEdit* tcpAddress;  // «Адрес:», host:port of the TCP line
};

// A setting that no longer fits (not an item of its box, a node gone) keeps
// what the box holds: the window's own default. A file that is not a small
// regular file is left alone by both.
void RestoreLineSettings(const LineControls& c);
void SaveLineSettings(const LineControls& c);

}  // namespace talvik

#pragma once
// What the two tours share: pressing a button of a window by its form name,
// as an operator would, and saying so on stdout. A demo and test aid, never
// part of the programs.
class QWidget;

namespace talvik::tour {

// Clicks the QPushButton named `name` under `form`; false (and a line on
// stderr) when there is none. The caller waits as its window needs.
bool PressButton(QWidget& form, const char* name);

}  // namespace talvik::tour

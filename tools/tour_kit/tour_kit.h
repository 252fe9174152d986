#pragma once
// What the two tours share: their start-up, and pressing a button of a
// window by its form name, as an operator would, saying so on stdout. A demo and test aid, never
// part of the programs.
class QWidget;

namespace talvik::tour {

// Clicks the QPushButton named `name` under `form`; false (and a line on
// stderr) when there is none. The caller waits as its window needs.
bool PressButton(QWidget& form, const char* name);

// Before the QApplication: offscreen when there is no display, and a fresh
// program root under /tmp named after the tour unless TALVIK_HOME is set.
// False when that root cannot be made.
bool PrepareTourEnvironment(const char* tourName);

}  // namespace talvik::tour

#pragma once
// The current-values tabs: each page's tab text, group title and labels, and
// which quantity each label shows. The one table that joins the jobs'
// quantities to the window's labels.
#include <vector>

#include "quantity.h"

namespace talvik {

struct TabLabel {
  int number;           // the form number: the label is LabelN
  Quantity quantity;    // what the jobs report into it
  const char* caption;  // the design caption, before the first job
};

struct TabPage {
  const char* tab;
  const char* group;
  std::vector<TabLabel> labels;
};

const std::vector<TabPage>& TabPages();

}  // namespace talvik

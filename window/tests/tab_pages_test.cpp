// The tab table is the one place that joins the jobs' quantities to the
// window's labels: every quantity has exactly one label, every label one
// quantity.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tab_pages.h"

namespace talvik {
namespace {

TEST(TabPages, EveryQuantityHasExactlyOneLabelAndNoLabelTwo) {
  std::map<Quantity, int> labelsOf;
  std::set<int> numbers;
  for (const TabPage& page : TabPages()) {
    for (const TabLabel& l : page.labels) {
      ++labelsOf[l.quantity];
      EXPECT_TRUE(numbers.insert(l.number).second) << "Label" << l.number << " twice";
    }
  }
  for (int q = 0; q < kQuantityCount; ++q) {
    EXPECT_EQ(labelsOf[static_cast<Quantity>(q)], 1) << "quantity " << q;
  }
  EXPECT_EQ(labelsOf.count(Quantity::Count), 0u);
}

}  // namespace
}  // namespace talvik

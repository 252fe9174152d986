// The chart window after the archive jobs of the window, over the scripted
// line: shown after each job, one window reused, nothing new after a job
// that ended on an error.
#include <QChartView>
#include <QDateEdit>
#include <QLineSeries>
#include <QTableWidget>

#include <bit>

#include "chart_view.h"
#include "exchange.h"
#include "fake_meter_line.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

class WindowChartsTest : public ::testing::Test {
 protected:
  WindowChartsTest() {
    // Every archive read answers: T1 falls with the hour, the rest 1.0; words 0.
    line.responder = [](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
      const std::uint32_t stamp = std::uint32_t(r[5]) | std::uint32_t(r[6]) << 8 | std::uint32_t(r[7]) << 16 |
                                  std::uint32_t(r[8]) << 24;
      const float hour = float(stamp / 100 % 100);
      std::uint32_t value = 0;
      if (r[2] == kCmdReadArchiveReal) value = std::bit_cast<std::uint32_t>(r[3] == 9 ? 70.0f - hour : 1.0f);
      return FakeMeterLine::Answer(r[1], r[2], r[3], r[4], value);
    };
    TForm1::Options o;
    o.serial = &line;
    form = std::make_unique<TForm1>(o);
    form->State().values.Parameter(30) = 20;
    form->State().files.Create("7D2011_04_08_10_00");
    Control<QDateEdit>(*form, "DateTimePicker1")->setDate(QDate(2011, 4, 8));
  }

  ChartView* Charts() const { return form->findChild<ChartView*>(QStringLiteral("ChartView")); }

  TalvikHome home;
  FakeMeterLine line;
  std::unique_ptr<TForm1> form;
};

TEST_F(WindowChartsTest, EachArchiveJobShowsItsArchiveInTheOneChartWindow) {
  EXPECT_EQ(Charts(), nullptr);
  Control<QPushButton>(*form, "Button9")->click();
  ChartView* view = Charts();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->isWindow());
  EXPECT_FALSE(view->isModal());
  EXPECT_EQ(Text(*view, "ChartHeading"), QStringLiteral("Часовой архив за 08.04.2011"));
  const auto charts = view->findChildren<QChartView*>();
  ASSERT_EQ(charts.size(), 3);
  // T1 as the job read it: 70 at hour 0 down to 47 at hour 23.
  auto* t1 = qobject_cast<QLineSeries*>(charts[0]->chart()->series().front());
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->name(), QStringLiteral("T1"));
  ASSERT_EQ(t1->count(), 24);
  EXPECT_EQ(t1->at(0), QPointF(0, 70));
  EXPECT_EQ(t1->at(23), QPointF(23, 47));

  Control<QPushButton>(*form, "Button11")->click();
  EXPECT_EQ(form->findChildren<ChartView*>().size(), 1);
  EXPECT_EQ(Text(*view, "ChartHeading"), QStringLiteral("Суточный архив за 04.2011"));
  t1 = qobject_cast<QLineSeries*>(view->findChildren<QChartView*>().front()->chart()->series().front());
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->count(), 30);  // April
  EXPECT_EQ(t1->at(0), QPointF(1, 47));  // daily records are addressed at hour 23

  Control<QPushButton>(*form, "Button12")->click();
  EXPECT_EQ(form->findChildren<ChartView*>().size(), 1);
  EXPECT_TRUE(view->findChildren<QChartView*>().isEmpty());
  EXPECT_NE(view->findChild<QTableWidget*>(QStringLiteral("MonthTable")), nullptr);
}

TEST_F(WindowChartsTest, AJobThatEndedOnAFileErrorLeavesTheChartsAsTheyWere) {
  Control<QPushButton>(*form, "Button9")->click();
  form->State().files.Close();
  MessageBoxCatcher boxes;
  Control<QPushButton>(*form, "Button11")->click();
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(Text(*Charts(), "ChartHeading"), QStringLiteral("Часовой архив за 08.04.2011"));
}

}  // namespace
}  // namespace talvik::testing

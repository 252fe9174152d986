// The node directory into the store: by name, again and again without
// doubling, a node gone from the files retired, several files past 255.
#include <gtest/gtest.h>

#include "node_import.h"
#include "store_test_support.h"

namespace talvik::poll {
namespace {

using talvik::testing::Backend;
using talvik::testing::PgCluster;

class NodeImportTest : public talvik::testing::FreshStoreTest {};

NodeDirectory Parsed(const std::string& ini) {
  NodeDirectory d;
  ParseNodeDirectory(ini, d);
  return d;
}

TEST_P(NodeImportTest, ByNameIdempotentAndAGoneNodeRetired) {
  const NodeDirectory first = Parsed(
      "[baza]\r\nkol_uzlov=3\r\ntel_1=ATD101\r\nname_u1=Котельная\r\ntel_2=ATD102\r\nname_u2=Школа\r\n"
      "ip_3=127.0.0.1:4003\r\nname_u3=Баня\r\n");
  ImportCount c = ImportNodes(*store_, {first});
  ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
  EXPECT_EQ(c.added, 3);
  c = ImportNodes(*store_, {first});
  EXPECT_EQ(c.added, 0);
  EXPECT_EQ(c.unchanged, 3);
  // Школа leaves the file, Баня gets a phone instead of its address.
  const NodeDirectory second =
      Parsed("[baza]\r\nkol_uzlov=2\r\ntel_1=ATD101\r\nname_u1=Котельная\r\ntel_2=ATD103\r\nname_u2=Баня\r\n");
  c = ImportNodes(*store_, {second});
  EXPECT_EQ(c.changed, 1);
  EXPECT_EQ(c.unchanged, 1);
  EXPECT_EQ(c.retired, 1);
  const NodeList list = ListNodes(*store_);
  ASSERT_EQ(list.nodes.size(), 3u);
  // By name: Баня, Котельная, Школа.
  EXPECT_EQ(list.nodes[0].name, "Баня");
  EXPECT_EQ(list.nodes[0].phone, "ATD103");
  EXPECT_EQ(list.nodes[0].address, "");
  EXPECT_FALSE(list.nodes[0].retired);
  EXPECT_EQ(list.nodes[2].name, "Школа");
  EXPECT_TRUE(list.nodes[2].retired);
  // Back in a file, it is no longer retired.
  c = ImportNodes(*store_, {first});
  EXPECT_EQ(c.changed, 2);
  EXPECT_FALSE(ListNodes(*store_).nodes[2].retired);
}

TEST_P(NodeImportTest, SeveralFilesGiveMoreThan255NodesAndANameTwiceIsTakenOnce) {
  std::vector<NodeDirectory> files(2);
  for (int f = 0; f < 2; ++f) {
    files[static_cast<std::size_t>(f)].count = 200;
    for (int n = 1; n <= 200; ++n) {
      files[static_cast<std::size_t>(f)].names[static_cast<std::size_t>(n)] =
          "Узел " + std::to_string(f * 200 + n);
      files[static_cast<std::size_t>(f)].phones[static_cast<std::size_t>(n)] = "ATD" + std::to_string(n);
    }
  }
  files[1].names[200] = "Узел 1";  // already in the first file
  files[1].names[199].clear();
  const ImportCount c = ImportNodes(*store_, files);
  ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
  EXPECT_EQ(c.added, 398);
  ASSERT_EQ(c.skipped.size(), 2u);
  EXPECT_EQ(c.skipped[0], "узел 199 файла 2 без названия name_u199: пропущен");
  EXPECT_EQ(c.skipped[1], "узел \"Узел 1\" уже взят из файла раньше: второй пропущен");
  EXPECT_EQ(ListNodes(*store_).nodes.size(), 398u);
}

INSTANTIATE_TEST_SUITE_P(Both, NodeImportTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         talvik::testing::BackendName);

}  // namespace
}  // namespace talvik::poll

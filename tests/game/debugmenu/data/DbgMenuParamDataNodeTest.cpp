#include "game/debugmenu/data/DbgMenuParamDataNode.h"

#include "game/debugmenu/DbgMenuCtrl.h"
#include "game/debugmenu/DbgMenuStaticLabelNode.h"
#include "tests/game/debugmenu/DbgMenuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dbg_menu_param_data_node_test {

namespace {

using namespace NS_PYRN;
using dbgmenu_test::LiveSmallObjects;
using dbgmenu_test::Utf8;

struct Row {
  int32_t id;
  std::string name; // Shift-JIS bytes, without the terminating zero
};

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); }

// A parameter file as the node reads it: the row count at 10, the row table
// at 48, the names after the table, each ending in a zero byte.
std::vector<uint8_t> MakeParamFile(const std::vector<Row>& rows) {
  std::vector<uint8_t> file(48 + 12 * rows.size());
  const uint16_t count = static_cast<uint16_t>(rows.size());
  std::memcpy(file.data() + 10, &count, 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    Put32(file, 48 + 12 * i, static_cast<uint32_t>(rows[i].id));
    Put32(file, 48 + 12 * i + 8, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), rows[i].name.begin(), rows[i].name.end());
    file.push_back(0);
  }
  return file;
}

std::string LabelOf(DbgMenuNode& node) {
  KSTX::KSWString label(u"previous text");
  node.GetLabel(label);
  return Utf8(label);
}

std::string LabelOfRow(const std::vector<uint8_t>& file, int32_t row, size_t size) {
  DbgMenuParamDataNode node(nullptr, file.data(), size, row, {});
  return LabelOf(node);
}

const std::vector<Row> kRows = {{100, "Sword"}, {200, "\x8C\x95"}, {300, "Shield"}};

TEST(DbgMenuParamDataNode, ShowsTheRowsIdAndConvertedName) {
  const std::vector<uint8_t> file = MakeParamFile(kRows);
  EXPECT_EQ(LabelOfRow(file, 0, file.size()), "100:Sword");
  EXPECT_EQ(LabelOfRow(file, 1, file.size()), "200:剣");
  EXPECT_EQ(LabelOfRow(file, 3, file.size()), "-1:");
  EXPECT_EQ(LabelOfRow(file, -1, file.size()), "-1:");
}

TEST(DbgMenuParamDataNode, NamesAreTextNeverFormats) {
  const std::vector<uint8_t> file = MakeParamFile({{7, "%s%n%d"}});
  EXPECT_EQ(LabelOfRow(file, 0, file.size()), "7:%s%n%d");
}

TEST(DbgMenuParamDataNode, EverythingIsCheckedAgainstTheFilesLength) {
  std::vector<uint8_t> file = MakeParamFile(kRows);
  const size_t full = file.size();
  // Truncated at every byte: the row shows its id only while its table entry
  // is inside, and its name only while the name's zero is inside.
  for (size_t size = 0; size <= full; ++size) {
    const std::string label = LabelOfRow(file, 2, size);
    const std::string expected = size < 48 + 36 ? "-1:" : size < full ? "300:" : "300:Shield";
    EXPECT_EQ(label, expected) << "size " << size;
  }
  // A row count of 65535 with a table of three rows.
  file[10] = 0xFF;
  file[11] = 0xFF;
  // Row 3's entry is inside the file (over the names): it is read as it
  // stands, its id the bytes "Swor"; rows whose entry lies past the end show
  // "-1:".
  EXPECT_EQ(LabelOfRow(file, 3, full).substr(0, 11), "1919907667:");
  EXPECT_EQ(LabelOfRow(file, 65534, full), "-1:");
  // Name offsets anywhere.
  for (uint32_t offset : {uint32_t(full), uint32_t(full + 1), 0xFFFFFFFFu, 0x80000000u}) {
    std::vector<uint8_t> bad = MakeParamFile(kRows);
    Put32(bad, 48 + 8, offset);
    EXPECT_EQ(LabelOfRow(bad, 0, bad.size()), "100:") << offset;
  }
  // An offset into the header reads the header's bytes up to its first zero.
  std::vector<uint8_t> header = MakeParamFile(kRows);
  header[0] = 'H';
  Put32(header, 48 + 8, 0);
  EXPECT_EQ(LabelOfRow(header, 0, header.size()), "100:H");
}

TEST(DbgMenuParamDataNode, ANameEndingInALeadByteStopsAtTheFilesEnd) {
  // The name's last byte is a lead byte and its zero is the file's last byte,
  // in a block of exactly the file's size so that a read past it is caught.
  const std::vector<uint8_t> source = MakeParamFile({{5, "A\x82"}});
  std::vector<uint8_t> exact(source);
  exact.shrink_to_fit();
  // The lone lead byte has no character to make; it is dropped.
  EXPECT_EQ(LabelOfRow(exact, 0, exact.size()), "5:A");
}

struct Owner {
  std::vector<std::string> calls;
  void OnRow(uint32_t code, DbgMenuCtrl& ctrl, const void* file, int32_t row) {
    calls.push_back(std::to_string(code) + " " + std::to_string(ctrl.GetInput()) + " " +
                    std::to_string(reinterpret_cast<uintptr_t>(file) & 0xFFFF) + " " + std::to_string(row));
  }
};

TEST(DbgMenuParamDataNode, NotifyCallsTheOwnersMember) {
  const std::vector<uint8_t> file = MakeParamFile(kRows);
  Owner owner;
  DbgMenuParamDataNode node(nullptr, file.data(), file.size(), 2,
                            DbgMenuParamDataNode::Callback(&owner, &Owner::OnRow));
  DbgMenuCtrl ctrl;
  ctrl.SetInput(0x1000);
  EXPECT_EQ(node.Notify(0x10, ctrl), 0);
  const std::string expected = "16 4096 " + std::to_string(reinterpret_cast<uintptr_t>(file.data()) & 0xFFFF) + " 2";
  EXPECT_EQ(owner.calls, std::vector<std::string>{expected});
  EXPECT_EQ(node.NotifySecondary(0x10, ctrl), 0);
  EXPECT_EQ(owner.calls.size(), 1u) << "only Notify reaches the owner";

  DbgMenuParamDataNode silent(nullptr, file.data(), file.size(), 2, {});
  EXPECT_EQ(silent.Notify(0x10, ctrl), 0);
  DbgMenuParamDataNode nullMember(
      nullptr, file.data(), file.size(), 2,
      DbgMenuParamDataNode::Callback(
          &owner, static_cast<void (Owner::*)(uint32_t, DbgMenuCtrl&, const void*, int32_t)>(nullptr)));
  EXPECT_EQ(nullMember.Notify(0x10, ctrl), 0);
  EXPECT_EQ(owner.calls.size(), 1u);
}

TEST(DbgMenuParamDataNode, BuilderFollowsTheBuilderRules) {
  const std::vector<uint8_t> file = MakeParamFile(kRows);
  Owner owner;
  const size_t before = LiveSmallObjects();
  EXPECT_EQ(AddDbgMenuParamDataNode(nullptr, nullptr, file.data(), file.size(), 0, &owner, &Owner::OnRow), nullptr);
  EXPECT_EQ(LiveSmallObjects(), before);
  {
    DbgMenuStaticLabelNode page(u"PARAM");
    for (int32_t row = 0; row < 3; ++row) {
      DbgMenuParamDataNode* node =
          AddDbgMenuParamDataNode(&page, nullptr, file.data(), file.size(), row, &owner, &Owner::OnRow);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->GetParent(), &page);
      EXPECT_TRUE(node->IsOwned());
    }
    EXPECT_EQ(LabelOf(*static_cast<DbgMenuNode*>(page.GetChild(2))), "300:Shield");
    // The row node keeps no children.
    auto* row = static_cast<DbgMenuNode*>(page.GetChild(0));
    EXPECT_EQ(AddDbgMenuParamDataNode(row, nullptr, file.data(), file.size(), 0, &owner, &Owner::OnRow), nullptr);
    EXPECT_EQ(LiveSmallObjects(), before + 3);
  }
  EXPECT_EQ(LiveSmallObjects(), before);
}

} // namespace

} // namespace dbg_menu_param_data_node_test

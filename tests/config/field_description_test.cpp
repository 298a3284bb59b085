#include "config/field_description.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/config_fields.h"
#include "config/pane_traits.h"

namespace datrel {
namespace {

// A value per field and index that no other field holds, inside what every field holds.
double Marker(const NumberDescription& d, std::size_t index) {
  return 1 + static_cast<double>(d.field) * 10 + static_cast<double>(index);
}

// Each description is found under its own field, and its datrel-cli name reaches the member
// the description reads and no other.
TEST(FieldDescriptions, EachCliNameReachesItsOwnMemberOnly) {
  std::set<std::string> names;
  for (const NumberDescription& d : NumberDescriptions()) {
    EXPECT_EQ(&Describe(d.field), &d) << d.cliName;
    EXPECT_TRUE(names.insert(d.cliName).second) << d.cliName;
    for (std::size_t i = 0; i < d.count; ++i) {
      LoggerIdentity identity;
      LoggerConfig config(identity);
      const std::string name = d.count == 1 ? d.cliName : std::string(d.cliName) + "[" + std::to_string(i) + "]";
      const double v = Marker(d, i);
      ASSERT_TRUE(ApplyConfigEdit(config, name + "=" + std::to_string(static_cast<int>(v))).ok()) << name;
      for (const NumberDescription& other : NumberDescriptions()) {
        for (std::size_t j = 0; j < other.count; ++j) {
          const bool same = &other == &d && j == i;
          EXPECT_EQ(NumberValue(config, other.field, j), same ? v : 0) << name << " and " << other.cliName << j;
        }
      }
    }
  }
}

// What the record holds of a field goes in and comes back whole at both ends.
TEST(FieldDescriptions, EachFieldHoldsItsWholeRange) {
  for (const NumberDescription& d : NumberDescriptions()) {
    for (const double v : {d.low, d.high}) {
      LoggerIdentity identity;
      LoggerConfig config(identity);
      d.set(config, d.count - 1, v);
      EXPECT_EQ(d.get(config, d.count - 1), d.single ? static_cast<float>(v) : v) << d.cliName;
    }
  }
}

TEST(FieldDescriptions, EveryPaneItemIsDescribedOnce) {
  std::set<int> ids;
  for (const ItemDescription& d : ItemDescriptions()) {
    for (const int id : d.ids) EXPECT_TRUE(ids.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace datrel

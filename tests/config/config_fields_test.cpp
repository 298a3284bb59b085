/*
 * Checks the path of a NAME=VALUE edit into the logger's record and back out as printed text.
 * ApplyConfigEdit parses an edit and stores it in the LoggerConfig, or through it in the
 * LoggerIdentity it is bound to, and ConfigFieldTexts prints the record. Typed texts are converted
 * to GBK and cut to their field, whereas edits from the emulator are stored as raw bytes and
 * refused if too long. The last tests fix the names and their order, and that what is printed can
 * be typed back in.
 */
#include "config/config_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace datrel {
namespace {

class ConfigFieldsTest : public ::testing::Test {
 protected:
  // Prints the record anew at each call, so a test sees the state after its latest edit.
  std::map<std::string, std::string> Texts() {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : ConfigFieldTexts(config)) out[name] = value;
    return out;
  }
  // Must stay declared before config, which is constructed from it and writes the texts and the
  // model code through to it.
  LoggerIdentity identity;
  LoggerConfig config{identity};
};

// The cases build up in one record. Hexadecimal is read with its 0x prefix, so 0x4A prints as 74.
TEST_F(ConfigFieldsTest, EditsReachTheRecordAndShowBack) {
  struct Case {
    const char* edit;
    const char* field;
    const char* shown;
  };
  const Case cases[] = {
      {"LogInterval=86400", "LogInterval", "86400"},
      {"SamplingInterval=240", "SamplingInterval", "240"},
      {"Offset[2]=-0.5", "Offset[2]", "-0.5"},
      {"HighLimit[7]=-40", "HighLimit[7]", "-40"},
      {"StartParam=170000", "StartParam", "170000"},
      {"ModelCode=0x4A", "ModelCode", "74"},
      {"Name=Cold room 3", "Name", "Cold room 3"},
      {"ConfigChannelName[1]=Probe B", "ConfigChannelName[1]", "Probe B"},
      {"HasSamplingField=1", "HasSamplingField", "1"},
      {"StartDelay=010", "StartDelay", "10"},  // a leading zero is not octal
      {"Offset[0]=2.91", "Offset[0]", "2.91"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ApplyConfigEdit(config, c.edit).ok()) << c.edit;
    EXPECT_EQ(Texts()[c.field], c.shown) << c.edit;
  }
  // Reads the members themselves, so that printing back a remembered text would not be enough.
  EXPECT_EQ(config.LogInterval, 86400u);
  EXPECT_FLOAT_EQ(config.Offset[2], -0.5f);
  EXPECT_EQ(identity.ModelCode, 0x4A);
}

// The name takes 24 bytes, so 26 letters lose Y and Z; a channel name takes 16 and the logger's
// number 10.
TEST_F(ConfigFieldsTest, TextsAreCutAtTheirFieldWidths) {
  ASSERT_TRUE(ApplyConfigEdit(config, "Name=ABCDEFGHIJKLMNOPQRSTUVWXYZ").ok());
  EXPECT_EQ(identity.NameText(), "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(identity.Name[24], 0);  // the guard byte stays a terminator
  ASSERT_TRUE(ApplyConfigEdit(config, "ConfigChannelName[0]=0123456789abcdefXYZ").ok());
  EXPECT_EQ(identity.ConfigChannelName[0], "0123456789abcdef");
  ASSERT_TRUE(ApplyConfigEdit(config, "LoggerId=SN1234567890EXTRA").ok());
  EXPECT_EQ(Texts()["LoggerId"], "SN12345678");
}

// A typed text that the field cannot hold whole is taken cut, with a notice of what was kept.
TEST_F(ConfigFieldsTest, CutTextsComeWithANotice) {
  struct Case {
    std::string edit;
    std::string notice;
  };
  const Case cases[] = {
      {"Name=ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       "Name is cut to 24 characters, as the logger holds no more: \"ABCDEFGHIJKLMNOPQRSTUVWX\""},
      {"Name=" + std::string(23, 'a') + "\xC3\xBC",  // ü would take bytes 24 and 25
       "Name is cut to 23 characters, as the logger holds no more: \"" + std::string(23, 'a') + "\""},
      {"ConfigChannelName[0]=0123456789abcdefXYZ",
       "ConfigChannelName is cut to 16 characters, as the logger holds no more: \"0123456789abcdef\""},
      {"Name=ABCDEFGHIJKLMNOPQRSTUVWX", ""},
      {"LogInterval=60", ""},
  };
  for (const Case& c : cases) {
    const Result<TakenEdit> r = ApplyConfigEdit(config, c.edit, nullptr);
    ASSERT_TRUE(r.ok()) << c.edit;
    // The notice is empty when nothing was lost, also for a text that fills its field exactly. For
    // a channel name it gives the field without the index.
    EXPECT_EQ(r->notice, c.notice) << c.edit;
  }
}

// Typed texts go in as GBK, cut between characters, and are printed back in UTF-8.
TEST_F(ConfigFieldsTest, TextsGoInAsGbkCutBetweenCharacters) {
  ASSERT_TRUE(ApplyConfigEdit(config, "Name=" + std::string(23, 'a') + "\xC3\xBC").ok());  // ü
  EXPECT_EQ(identity.NameText(), std::string(23, 'a'));
  // The micro sign has no GBK form and becomes one question mark, which brings the text to 15
  // bytes before the degree sign. That needs two bytes where one is left, so it is dropped, and
  // the C after it is not pulled forward into the gap.
  ASSERT_TRUE(ApplyConfigEdit(config, "ConfigChannelName[2]=Probe 5 \xC2\xB5S 2500\xC2\xB0" "C").ok());  // µ, °
  EXPECT_EQ(identity.ConfigChannelName[2], "Probe 5 ?S 2500");
  ASSERT_TRUE(ApplyConfigEdit(config, "ModelText=KD22-T2\xE2\x80\x93").ok());  // –
  EXPECT_EQ(Texts()["ModelText"], "KD22-T2");
  ASSERT_TRUE(ApplyConfigEdit(config, "Name=K\xC3\xBChlraum 25\xC2\xB0" "C").ok());
  EXPECT_EQ(identity.NameText(), "K\xA8\xB9hlraum 25\xA1\xE3" "C");
  EXPECT_EQ(Texts()["Name"], "K\xC3\xBChlraum 25\xC2\xB0" "C");
  // The emulator's settings are the record's bytes as they are.
  ASSERT_TRUE(ApplyConfigEdit(config, "Name=\xD6\xD0", EditSource::Emulator).ok());
  EXPECT_EQ(identity.NameText(), "\xD6\xD0");
}

TEST_F(ConfigFieldsTest, EmulatorSettingsRefuseTextsThatDoNotFit) {
  EXPECT_TRUE(ApplyConfigEdit(config, "Name=ABCDEFGHIJKLMNOPQRSTUVWX", EditSource::Emulator).ok());
  // One byte too many is an error here instead of a cut, and the name stored by the edit before
  // stays.
  EXPECT_FALSE(ApplyConfigEdit(config, "Name=ABCDEFGHIJKLMNOPQRSTUVWXY", EditSource::Emulator).ok());
  EXPECT_EQ(identity.NameText(), "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_FALSE(ApplyConfigEdit(config, "FirmwareText=V1.234", EditSource::Emulator).ok());
  EXPECT_FALSE(ApplyConfigEdit(config, "ConfigChannelName[0]=SeventeenCharsNam", EditSource::Emulator).ok());
}

TEST_F(ConfigFieldsTest, BadEditsAreRefusedAndChangeNothing) {
  // A value other than the default, so that a refused edit that cleared the field would be noticed
  // as well as one that stored part of its number.
  config.SamplingInterval = 10;
  // Each edit breaks a different rule: 256 is past a one-byte field, index 8 is past the last of 0
  // to 7, an array needs an index and a single field takes none, a flag is 0 or 1, and 1e40 does
  // not fit a float.
  const char* bad[] = {
      "SamplingInterval=256", "SamplingInterval=-1", "SamplingInterval=ten", "LogInterval=",
      "Offset[8]=1",          "Offset=1",            "Name[0]=x",            "Nothing=1",
      "LogInterval",          "HighLimit[x]=1",      "Offset[1]=nan",        "HasSamplingField=2",
      "Offset[1]=1,5",        "Offset[1]=1e40",
  };
  for (const char* edit : bad) {
    EXPECT_FALSE(ApplyConfigEdit(config, edit).ok()) << edit;
  }
  EXPECT_EQ(config.SamplingInterval, 10);
  EXPECT_EQ(config.LogInterval, 0u);
}

TEST_F(ConfigFieldsTest, ArraysAreListedEntryByEntry) {
  const auto texts = ConfigFieldTexts(config);
  int offsets = 0;
  int adjust = 0;
  for (const auto& [name, value] : texts) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // its true or false adds 1 or 0.
    offsets += name.rfind("Offset[", 0) == 0;
    adjust += name.rfind("AdjustTable[", 0) == 0;
  }
  EXPECT_EQ(offsets, 8);
  EXPECT_EQ(adjust, 12);
  EXPECT_EQ(texts.front().first, "Name");
}


// datrel-cli's names of every field, in the order `config` prints them; scripts use them.
TEST_F(ConfigFieldsTest, EveryFieldByItsCliNameInTheRecordsOrder) {
  const std::vector<std::string> expected = {
      "Name",          "ModelCode",        "ModelText",       "LoggerId",         "FirmwareText",
      "OperationMode", "BatteryLow",       "SamplingInterval", "LogInterval",     "DownMode",
      "LogStartMode",  "StopMode",         "StartDelay",      "LogCount",         "Capacity",
      "ManuCount",     "AlarmSwitch",      "LcdSwitch",       "PowerMode",        "TemperatureUnit",
      "FireRate",      "StartMode",        "StartParam",      "Offset[0-7]",      "ConfigChannelName[0-7]",
      "HighLimit[0-7]", "LowLimit[0-7]",   "AuxValue",        "AdjustTable[0-11]", "HasSamplingField",
      "DownloadVariant", "KD21ModeByte"};
  // Here an array is one entry with its index range, such as Offset[0-7], while ConfigFieldTexts
  // lists each of its entries.
  EXPECT_EQ(ConfigFieldNames(), expected);
}

// Each field's printed name takes an edit that reaches the record and prints back.
TEST_F(ConfigFieldsTest, EveryPrintedNameTakesAnEditThatPrintsBack) {
  // The list is made once, before the first edit, so changing the record inside the loop does not
  // disturb it. The value 1 is within the range of every number and flag, and x fits every text.
  for (const auto& [name, shown] : ConfigFieldTexts(config)) {
    const std::string value = name == "ModelText" || name == "LoggerId" || name == "FirmwareText" ||
                                      name == "Name" || name.rfind("ConfigChannelName", 0) == 0
                                  ? "x"
                                  : "1";
    EXPECT_TRUE(ApplyConfigEdit(config, name + "=" + value).ok()) << name;
    EXPECT_EQ(Texts()[name], value) << name;
  }
}

}  // namespace
}  // namespace datrel

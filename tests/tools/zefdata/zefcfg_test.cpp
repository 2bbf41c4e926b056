/*
 * Checks the form of the settings file's lines and the sample's install settings.
 */
#include <gtest/gtest.h>
#include "tools/zefdata/zefcfg.h"

TEST(CfgWriter, LinesWithTheChosenLineEnd) {
    EXPECT_EQ(cfg_text({cfg_comment("x"), cfg_setting("SoundFX", "50")}), "; x\nSoundFX = 50\n");
    EXPECT_EQ(cfg_text({cfg_setting("hduse", "1")}, "\r\n"), "hduse = 1\r\n");
}

TEST(CfgWriter, SampleUsesInstallModeOneAtTheCurrentFolder) {
    std::string t = sample_config_text();
    // The newlines on both sides make each match a whole line, so a value of 10 would fail.
    EXPECT_NE(t.find("\nhduse = 1\n"), std::string::npos);
    EXPECT_NE(t.find("\ncddata = ./\n"), std::string::npos);
    EXPECT_NE(t.find("\nhddata = ./\n"), std::string::npos);
}

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "files/UserSettings.h"

using namespace lumbrevia;

namespace {

std::string tempFolder()
{
    const auto dir = std::filesystem::temp_directory_path() / ("lumbrevia-user-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// The user settings live beside the settings file; none there gives no tolerance; a file written
// and read again gives the same values, and what another version wrote into it stays.
TEST(UserSettings, BesideTheSettingsFileAndKeepsWhatItDoesNotKnow)
{
    const std::string dir = tempFolder();
    EXPECT_EQ(UserSettingsPath(dir + "Lumbrevia.ini"), dir + "Lumbrevia.user.json");
    EXPECT_EQ(UserSettingsPath("Lumbrevia.ini"), "Lumbrevia.user.json");
    const std::string path = dir + "Lumbrevia.user.json";
    std::remove(path.c_str());
    const TUserSettings none = ReadUserSettings(path);
    EXPECT_EQ(none.ToleranceMm, 0.0);
    EXPECT_EQ(none.ToleranceDeg, 0.0);

    write(path, R"({"prices": {"P0": 52000}, "optimiser": {"tolerance_mm": 1.5, "later": true}})");
    TUserSettings s = ReadUserSettings(path);
    EXPECT_EQ(s.ToleranceMm, 1.5);
    EXPECT_EQ(s.ToleranceDeg, 0.0);
    s.ToleranceDeg = 0.75;
    WriteUserSettings(path, s);
    const TUserSettings again = ReadUserSettings(path);
    EXPECT_EQ(again.ToleranceMm, 1.5);
    EXPECT_EQ(again.ToleranceDeg, 0.75);
    EXPECT_EQ(again.All["prices"]["P0"], 52000);
    EXPECT_EQ(again.All["optimiser"]["later"], true);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    std::filesystem::remove_all(dir);
}

// A faulty file is refused with its name and the fault, whatever is wrong with it.
TEST(UserSettings, AFaultyFileIsRefusedByName)
{
    const std::string dir = tempFolder();
    const std::string path = dir + "Lumbrevia.user.json";
    struct Case {
        const char* text;
        const char* says;
    };
    for (const Case& c : {Case{"{\"optimiser\": ", "not a JSON settings file"}, Case{"[1, 2]", "no object at the top"},
                          Case{R"({"optimiser": 3})", "optimiser must be an object"},
                          Case{R"({"optimiser": {"tolerance_mm": -1}})", "tolerance_mm must be a number from 0 to 50"},
                          Case{R"({"optimiser": {"tolerance_deg": "1"}})", "tolerance_deg must be a number"},
                          Case{R"({"optimiser": {"tolerance_deg": 11}})", "tolerance_deg must be a number from 0 to 10"}}) {
        write(path, c.text);
        try {
            (void)ReadUserSettings(path);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind(path, 0), 0u) << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << m;
        }
    }
    std::filesystem::remove_all(dir);
}

/*
 * Exercises the reading and writing of user settings on real files in a temporary folder. A test
 * brings the file into the state it needs, by deleting it, by write() or by WriteUserSettings,
 * then judges what ReadUserSettings returns or throws. Results are compared as typed fields and,
 * for keys that must stay or be absent, through the JSON in All. The folder is named after the
 * process alone, so tests run in one process share it and remove it as their last step.
 */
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
    // The process id keeps test programs running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("lumbrevia-user-" + std::to_string(::getpid()));
    // A folder that already exists is no error here, so a second call in the same process works.
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

void write(const std::string& path, const std::string& text)
{
    // The stream is a temporary: the file is closed at the end of this statement, before a reader
    // opens it. Opening truncates, so a short text leaves no tail of a longer one.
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
    // A test that stopped early may have left its file here, and the first read needs none.
    std::remove(path.c_str());
    const TUserSettings none = ReadUserSettings(path);
    EXPECT_EQ(none.ToleranceMm, 0.0);
    EXPECT_EQ(none.ToleranceDeg, 0.0);

    // tolerance_deg is left out on purpose: a missing tolerance must read as 0 while its neighbour
    // reads as 1.5.
    write(path, R"({"export": {"dpi": 300}, "optimiser": {"tolerance_mm": 1.5, "later": true}})");
    TUserSettings s = ReadUserSettings(path);
    EXPECT_EQ(s.ToleranceMm, 1.5);
    EXPECT_EQ(s.ToleranceDeg, 0.0);
    s.ToleranceDeg = 0.75;
    WriteUserSettings(path, s);
    const TUserSettings again = ReadUserSettings(path);
    // 1.5 and 0.75 are exact in binary, so plain equality is fair after the trip through text.
    EXPECT_EQ(again.ToleranceMm, 1.5);
    EXPECT_EQ(again.ToleranceDeg, 0.75);
    EXPECT_EQ(again.All["export"]["dpi"], 300);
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
    // Each text holds one fault and is otherwise acceptable, so the message must be about that
    // fault. The numbers lie outside the stated ranges, as 11 does for 0 to 10.
    for (const Case& c : {Case{"{\"optimiser\": ", "not a JSON settings file"}, Case{"[1, 2]", "no object at the top"},
                          Case{R"({"optimiser": 3})", "optimiser must be an object"},
                          Case{R"({"optimiser": {"tolerance_mm": -1}})", "tolerance_mm must be a number from 0 to 50"},
                          Case{R"({"optimiser": {"tolerance_deg": "1"}})", "tolerance_deg must be a number"},
                          Case{R"({"optimiser": {"tolerance_deg": 11}})", "tolerance_deg must be a number from 0 to 10"},
                          Case{R"({"optimiser": {"objective": "money"}})", "optimiser.objective must be \"area\" or \"value\""},
                          Case{R"({"prices": [1, 2, 3]})", "prices must be an object"},
                          Case{R"({"prices": {"per_m3": [1, 2]}})", "prices.per_m3 must be three prices"},
                          Case{R"({"prices": {"per_m3": [1, -2, 3]}})", "prices.per_m3 must be three prices"},
                          Case{R"({"prices": {"per_m3": [1, 2, 1e9]}})", "prices.per_m3 must be three prices"},
                          Case{R"({"prices": {"per_m3": [1, 2, 3], "log_per_m3": "x"}})", "prices.log_per_m3 must be a number"},
                          Case{R"({"selection": {"order": "yield"}})", "selection.order must be \"settings\" or \"value\""}}) {
        write(path, c.text);
        try {
            (void)ReadUserSettings(path);
            // Reached only when the text was accepted. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            // Searching backwards from position 0 can match only there, so a result of 0 means the
            // message starts with the path.
            EXPECT_EQ(m.rfind(path, 0), 0u) << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << m;
        }
    }
    std::filesystem::remove_all(dir);
}

// The price list and the two choices that go with it survive a write and a read; a price list
// taken away leaves no trace, and a file that never had the choices gets none written.
TEST(UserSettings, ThePriceListAndItsChoicesRoundTrip)
{
    const std::string dir = tempFolder();
    const std::string path = dir + "Lumbrevia.user.json";
    std::remove(path.c_str());
    TUserSettings s = ReadUserSettings(path);
    EXPECT_FALSE(s.Prices);
    EXPECT_FALSE(s.OptimiseValue);
    EXPECT_FALSE(s.OrderByValue);
    WriteUserSettings(path, s);
    {
        const TUserSettings plain = ReadUserSettings(path);
        EXPECT_FALSE(plain.All.contains("prices"));
        EXPECT_FALSE(plain.All.contains("selection"));
        EXPECT_FALSE(plain.All["optimiser"].contains("objective"));
    }
    TPriceList prices;
    // The half in 61000.5 would show up a price cut to a whole number.
    prices.PerM3 = {52000, 61000.5, 70000};
    prices.LogPerM3 = 18000;
    s.Prices = prices;
    s.OptimiseValue = true;
    s.OrderByValue = true;
    WriteUserSettings(path, s);
    TUserSettings again = ReadUserSettings(path);
    // Ends the test here if the list is missing, since the next line dereferences it.
    ASSERT_TRUE(again.Prices);
    EXPECT_EQ(*again.Prices, prices);
    EXPECT_TRUE(again.OptimiseValue);
    EXPECT_TRUE(again.OrderByValue);

    again.Prices->LogPerM3.reset();
    WriteUserSettings(path, again);
    TUserSettings noLog = ReadUserSettings(path);
    ASSERT_TRUE(noLog.Prices);
    EXPECT_FALSE(noLog.Prices->LogPerM3);
    noLog.Prices.reset();
    WriteUserSettings(path, noLog);
    // The key itself must be gone, not merely hold an empty value.
    EXPECT_FALSE(ReadUserSettings(path).All.contains("prices"));
    std::filesystem::remove_all(dir);
}

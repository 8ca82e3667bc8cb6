#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/Report.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/StartUp.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;

// A CSV batch builds only the fields its rows show; the rows are those of the whole report, for
// every sample under conditions that show a pattern of another rank, relax, or find none.
TEST(CsvRow, TheCsvFieldsGiveTheRowOfTheWholeReport)
{
    const std::string dir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";
    auto start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    ASSERT_TRUE(StartUp(*start, handler, dir, dir + SettingsFileName, dir + PatternFileName).ok);
    struct Case {
        int rank;
        int wane;
        bool byYield;
    };
    // A log far thinner than any diameter class of the table: no pattern at all.
    lumbrevia::test::TempDir tmp;
    const std::string thin =
        tmp.write("thin.dat", lumbrevia::test::logText(10, 1000, 2000, lumbrevia::test::circleRadii(40, 45)));
    int shown = 0, none = 0;
    for (const Case c : {Case{1, 5, true}, Case{3, 5, true}, Case{2, 15, false}, Case{1, -5, true}}) {
        controls.Panel.MarumiUD = c.wane;
        controls.Panel.MarumiEdt = std::to_string(c.wane);
        controls.Panel.BudomariCB = c.byYield;
        for (const std::string& file : {dir + "kara01.dat", dir + "kara02.dat", dir + "kara03.dat", dir + "kara04.dat",
                                       dir + "kara05.dat", thin}) {
            SCOPED_TRACE(file + " rank " + std::to_string(c.rank) + " wane " + std::to_string(c.wane));
            auto records = std::make_unique<TKidoriRecords>(*start);
            records->Patterns.SelectedNo = c.rank;
            TKidoriView view;
            const MainResult result = Main(*records, view, controls, file, false, true);
            ASSERT_EQ(result.Outcome, MainOutcome::Done);
            (records->Patterns.Selected >= 0 ? shown : none)++;
            for (bool generate : {false, true}) {
                const std::string whole = cli::CsvRow(cli::ReportJson(file, *records, view, result), generate);
                EXPECT_EQ(cli::CsvRow(cli::CsvReportJson(file, *records, view, result), generate), whole);
            }
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(none, 0);
}

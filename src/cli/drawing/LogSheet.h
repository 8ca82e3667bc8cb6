#pragma once
// One log's sheet as the report's pages and the command line's --png, --svg and --pdf draw it:
// the result drawing with its annotation, and the title block of the texts the run left.

#include <string>

#include "cli/BatchReport.h"
#include "render/Sheet.h"

namespace lumbrevia::cli {

TitleBlock LogTitleBlock(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                         const std::string& date, ShownPattern shown);

// Draws the pattern the records show, annotated; records must outlive the routine.
DrawingRoutine LogDrawing(const TKidoriRecords& records);

// The time a sheet is made, as its title block gives it.
std::string SheetDate();

}  // namespace lumbrevia::cli

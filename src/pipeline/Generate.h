#pragma once
// The main window's side of automatic generation (自動生成), for the window and the command line
// alike: orienting the log for generation, generating on the generator window's surface, and
// adopting the work pattern as the main result.
//
// The window's flow, each step one call:
//   MakePtnBtnClick   1. Main(file, false, true) on the main window's image (the window's own
//                        Main, which shows its message boxes), then
//                        OrientAndGenerate(records, view, controls, generatorImage)
//                        — or RunGeneration, which does the display run as well;
//                     2. the generator window shows the GenerationResult: its drawing is on
//                        generatorImage, its rotation button takes Caption->RotateBtn;
//                     3. 採用 (modal result 2, also a click on the drawing or the close box):
//                        AdoptWorkPattern(records, view, &mainImage), then spread the view;
//                        破棄 (7): Main(file, false, true) again.
//   RotateBtnClick    after the rotation dialog's 設定更新: Patterns.SetRotation := the item
//                        chosen, then OrientAndGenerate again; DrawMagari and DrawTanjiku from
//                        its check boxes afterwards.
//   rotation dialog   UpdateRotateCaption (generation/MakePtn.h) words its choices 2 and 3
//                        for the side the log is seen from and gives the button's caption.

#include <optional>
#include <string>

#include "generation/MakePtn.h"
#include "pipeline/Driver.h"

namespace lumbrevia {

// The relaxation field after adoption: logs above 425 mm (with allowance) need no rotating
// sawing to be relaxed, smaller ones are laid out as if it were.
std::string AdoptedKanwaText(const TLog& log);

// One generation as the generator window shows it: the drawing is on the image it was given;
// the result says whether it succeeded, which failure texts the drawing carries, the hidden
// debug label and, on success, the rotation button's caption.
GenerationResult GenerateWorkPattern(TKidoriRecords& records, const TKidoriControls& controls, TXYImage& image);

struct GenerationRun {
    MainResult Display;   // the display run (RunGeneration only)
    MainResult Oriented;  // the run that turns the log by Patterns.SetRotation, not drawn
    // Absent when a run stopped (a missing or faulty log): nothing was generated and the work
    // pattern is as it was.
    std::optional<GenerationResult> Generation;
};

// The log turned by Patterns.SetRotation (Main with ptn true, no drawing), then a generation on
// generatorImage with the 回し挽き check box of controls. Errors that the general error report
// shows are thrown, as by Main.
GenerationRun OrientAndGenerate(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls,
                                TXYImage& generatorImage);

// The whole of 自動生成 up to the generator window: the display run on mainImage (or texts
// alone without one), then OrientAndGenerate.
GenerationRun RunGeneration(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls,
                            TXYImage* mainImage, TXYImage& generatorImage);

// 採用: the work pattern as the main result, drawn on image (or its texts alone without one),
// its texts and the relaxation text spread over the view, pattern 255 the one shown. Nothing
// happens, and nullopt comes back, when the work pattern has no members (a failed generation).
std::optional<ResultTexts> AdoptWorkPattern(TKidoriRecords& records, TKidoriView& view, TXYImage* image);

}  // namespace lumbrevia

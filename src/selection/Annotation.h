#pragma once
// What an exported drawing carries over the result drawing: each member's finished size inside
// the member, 末口 and 元口 under the end views, and a legend of the colours. It is drawn on the
// canvas of a sheet after the result drawing, and recorded as TEXT entities on a layer of its
// own into the DXF file of the result drawing; the window's drawing and the JWC file never hold
// it.

#include <string>
#include <vector>

#include "core/Records.h"

namespace lumbrevia {

class TXYImage;

// One piece of the pattern shown, in the result drawing's world (mm, the log's section), as the
// drawing lays it: its centre and half its extent along x and y.
struct MemberLabel {
    std::string Text;  // the finished size, "120×240"
    TAxis Centre;
    Real HalfX = 0.0, HalfY = 0.0;
};

// The finished size of a member kind, the smaller side first: "120×120", "120×240".
std::string FinishedSizeText(const TZaishuItem& item);

// The pieces of pattern ptnNo (a composite's pieces one by one), none for a pattern out of range.
std::vector<MemberLabel> MemberLabels(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns, int ptnNo);

// The annotation on image, right after DrawResult drew the result on it (same thread, the
// drawing closed, so that nothing is recorded for the JWC file); the mapping is left as the
// drawing left it.
void DrawAnnotation(TXYImage& image, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns);

// The annotation's texts into the DXF recording, while the result drawing is still open on the
// JWC device: nothing goes to the JWC recording, and the mapping is left as it was found.
void RecordDxfAnnotation(TXYImage& image, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns);

}  // namespace lumbrevia

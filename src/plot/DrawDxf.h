#pragma once
// The DXF drawing file: the drawing recorded for the JWC file, written for every other CAD
// program. The plotting surface hands each primitive to this recording at the moment it hands it
// to the JWC recording, with the same JWC coordinates, so the two files hold the same lines,
// circles, points and texts in the same places and in the same order.
//
// The file is DXF 2007 (AC1021): its strings are UTF-8 by definition, so the Japanese texts reach
// every reader as they are, whatever code page the reader's system uses. Lengths are paper
// millimetres from the sheet's lower-left corner (JWC units times paper long side / 518): the
// model space is the sheet at full size, and each view keeps the scale it has on the sheet.
//
// Layers mirror the sixteen JWC layers and carry their names. The rectangles' hatching, which
// the JWC file has no record for, goes out as the lines the screen shows, on a layer of its own.
//
// One recording exists per thread, and only while a DXF file is wanted.

#include <string>

#include "plot/Canvas.h"

namespace lumbrevia {

// The pen in force when a primitive is recorded.
struct DxfPen {
    int style = 1;       // TLineStyle ordinal
    int colour = 2;      // TJwColor ordinal
    float width = 1.0f;  // paper mm
    int layer = 16;      // 0..15, or 16 for the layer chosen by the kind of record, as for JWC
};

// The layer of the hatch lines.
extern const char* const DxfHatchLayer;
// The layer of the annotation an exported drawing carries (sizes, captions, legend), which the
// JWC file does not hold.
extern const char* const DxfAnnotationLayer;
// Distance of neighbouring hatch lines on paper (mm), counted along the sheet's edges from its
// lower-left corner, as the screen's brushes are counted from the canvas corner.
constexpr double DxfHatchPitch = 1.5;

// Starts a recording, dropping any left over.
void DxfBegin();
// Drops the records and ends the recording.
void DxfDiscard();
// A recording is in progress on this thread.
bool DxfRecording();

// Coordinates in JWC units, exactly as the JWC recording gets them. Nothing is recorded unless a
// recording is in progress.
void DxfAddLine(const DxfPen& pen, float x0, float y0, float x1, float y1);
void DxfAddCircle(const DxfPen& pen, float cx, float cy, float rx, float ry);
void DxfAddPoint(const DxfPen& pen, float x, float y);
// text in UTF-8; height in paper mm; angle in degrees, counter-clockwise; (x0, y0) the reference
// point, (x1, y1) where the next character would start.
void DxfAddText(const std::string& text, int colour, int layer, float height, float angle, float x0, float y0,
                float x1, float y1);
// A text of the annotation, on its own layer; as DxfAddText otherwise, with no JWC counterpart.
void DxfAddAnnotation(const std::string& text, int colour, float height, float x0, float y0, float x1, float y1);
// The inside of a rectangle with opposite corners (x0, y0) and (x1, y1) as the brush fills it.
void DxfAddFill(const Brush& brush, float x0, float y0, float x1, float y1);

// The DXF text of the records so far, for paper size paper (a TPaperSize ordinal).
std::string DxfFileImage(int paper);

// Writes the records to path, whole or not at all, and ends the recording. Throws JwcWriteError,
// leaving a file already at path as it was and the records as they were.
void DxfWriteFile(const std::string& path, int paper);

// A text as a DXF TEXT entity holds it: a run of two or more percent signs, which would start a
// control code, is written as escaped percent signs, and line breaks and every other control
// character become spaces.
std::string DxfTextValue(const std::string& utf8);

}  // namespace lumbrevia

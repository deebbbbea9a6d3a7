#pragma once

#include "viewtransform.h"

#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QSize>

// The live view's arithmetic on plain values: zoom and turn steps, the drag pan, and the mapping
// between view pixels (origin top left, y down) and frame coordinates (the picture quad before
// the view transform: x -1 left to 1 right, y -1 bottom to 1 top).
//
// The mappings agree with the matrix the view draws with: a quad point v lands at
// translate(pan) * scale(ratio * a, ratio) * rotate(angle) * v, a being the aspect factor.
namespace livemapping {

constexpr float kMinRatio = 0.1f;
constexpr float kMaxRatio = 20.0f;
constexpr float kPanLimit = 0.99f;

float boundRatio(float ratio);
// Holds the pan within -kPanLimit to kPanLimit; true when it changed either.
bool clampPan(ViewTransform& t);
// A linked view's change: pan and degrees added, zoom multiplied (1 and 0 leave it as it is).
void applyChange(ViewTransform& t, float x, float y, float angle, float ratio);
// One zoom step in or out: the product taken in double, stored as float, held within the limits.
float zoomedIn(float ratio);
float zoomedOut(float ratio);
// A quarter turn: +90, then reduced while above 360 (so 360 stays 360).
float quarterTurned(float angle);

// Size of the frame's bounding box turned by angle degrees; a frame of 0 x 0 counts as 100 x 100.
QSize rotatedSize(int frameWidth, int frameHeight, float angle);
// Keeps the turned frame's proportions in a view of any shape: (H * rw) / (W * rh).
float aspectFactor(QSize view, QSize rotated);

// The pan change of a drag from one view point to the next, as (fx, fy): panX -= fx, panY += fy.
QPointF panStep(QPoint from, QPoint to, QSize view);

// True when the picture quad drawn with matrix puts each texel of a texture of the given size
// exactly on one view pixel, the centres together (a turn by quarters and a shift by whole pixels
// allowed): sampling the nearest texel then gives what blending neighbours would.
bool texelsOnPixels(const QMatrix4x4& matrix, QSize view, QSize texture);

QPointF mapToFrame(int x, int y, QSize view, QSize frame, const ViewTransform& t);
QPoint mapFromFrame(QPointF p, QSize view, QSize frame, const ViewTransform& t);

} // namespace livemapping

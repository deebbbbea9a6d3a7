#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>

class AbstractShape;

// What the live view offers the drawing canvas it hosts (renderShapes) and its stroke painter
// thread (replayShape): its marks in drawing order, its zoom, and its two mappings between frame
// coordinates and view pixels. The canvas finds it on its parent widget; GUI thread only.
class MarkHost {
public:
    virtual ~MarkHost() = default;
    virtual const QList<AbstractShape*>& markShapes() const = 0;
    virtual float markRatio() const = 0;
    virtual QPoint mapFromFrame(QPointF p) const = 0;
    virtual QPointF mapToFrame(QPoint p) const = 0;
};

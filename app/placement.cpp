/*
 * Pure geometry for the main window's pages, computed from the window size and the tool bar's top
 * edge; no widget is touched here, so every result follows from its arguments alone.
 */
#include "placement.h"

#include <QString>

// Example: Menu on 1920x1080 with barY 997 is 192x324, anchored on the bar at (0, 673); Settings
// there is 768x378 (int(1080*3.5/10.0)).
QRect popupGeometry(PopupPage page, int W, int H, QPoint point, int barY, QSize minimum)
{
    QSize size;
    enum { Centred, AbovePoint, OnToolBar } anchor = Centred;
    switch (page) {
    case PopupPage::Menu:
        size = QSize(W / 10, (H * 3) / 10);
        anchor = OnToolBar;
        break;
    case PopupPage::Settings:
        size = QSize((W * 4) / 10, int(H * 3.5 / 10.0));
        anchor = AbovePoint;
        break;
    case PopupPage::DelayCap:
        size = QSize((W * 4) / 10, (H * 4) / 10);
        break;
    case PopupPage::TimerCap:
        size = QSize(W / 2, (H * 4) / 10);
        break;
    case PopupPage::BBClr:
        size = QSize((W * 3) / 20, H / 10);
        anchor = AbovePoint;
        break;
    case PopupPage::About:
        size = QSize((W * 3) / 10, (H * 4) / 10);
        break;
    case PopupPage::FaultDetect:
        size = QSize(W / 2, H / 2);
        break;
    case PopupPage::Mark:
        size = QSize((W * 3) / 10, (H * 3) / 10);
        anchor = AbovePoint;
        break;
    case PopupPage::Slider:
        size = QSize(260, 110);
        anchor = AbovePoint;
        break;
    }
    const bool standsOnBar = anchor != Centred;
    const bool grown = minimum.width() > size.width() || minimum.height() > size.height();
    // A grown page is capped at the window width and, for anchored pages, at barY; qMax stops a
    // negative barY from giving a negative height.
    if (grown) {
        const int bottom = standsOnBar ? barY : H;
        size = size.expandedTo(minimum).boundedTo(QSize(W, qMax(bottom, 0)));
    }
    const int w = size.width();
    const int h = size.height();
    QRect place;
    switch (anchor) {
    case Centred:
        place = QRect((W - w) / 2, (H - h) / 2, w, h);
        break;
    case AbovePoint:
        place = QRect(point.x() - w / 2, point.y() - h, w, h);
        break;
    case OnToolBar:
        place = QRect(0, barY - h, w, h);
        break;
    }
    // Clamping happens only when a minimum is passed (a default QSize is invalid). Example:
    // point.x 50 and w 768 give left -334, which moves to 0. Only the top is kept on the window,
    // not the bottom.
    if (minimum.isValid()) {
        place.moveLeft(qBound(0, place.left(), W - w));
        place.moveTop(qMax(place.top(), 0));
    }
    return place;
}

QRect toolBarGeometry(int W, int H)
{
    // The bar is a thirteenth of the height: 1080 gives 83, with its top at 997.
    return QRect(0, H - H / 13, W, H / 13);
}

QRect scanOverlayGeometry(int W, int H)
{
    return QRect(W / 4, H / 4, W / 2, H / 2);
}

QRect tipLabelArea(int W, int H)
{
    const int margin = 20;
    return QRect(margin, margin, W - 2 * margin, toolBarGeometry(W, H).top() - 2 * margin);
}

QRect galleryGeometry(int W, int barY, int galleryWidth)
{
    // Normally this spans from y 0 down to barY; when barY is negative the height becomes 0.
    const int h = qMax(barY, 0);
    return QRect(W - galleryWidth, barY - h, galleryWidth, h);
}

int compareMarginX(int W, int galleryWidth)
{
    // The cells' right edge lies on the margin; one pixel more keeps it off the gallery's edge.
    return qMax(W / 10, galleryWidth + 2);
}

QPoint tipLabelPosition(int W, int H, QSize label)
{
    const QPoint wanted((W - label.width()) / 2, (H + label.height()) / 2 + 200);
    // A label that would reach past the area is moved back into it, up rather than off screen.
    const QRect area = tipLabelArea(W, H);
    // qMax is applied last, so a label larger than the area sits at the area's top-left corner.
    // Example: 1920x1080 with a 400x60 label wants (760, 770), which is inside the limit of 917.
    const int x = qMax(area.left(), qMin(wanted.x(), area.left() + area.width() - label.width()));
    const int y = qMax(area.top(), qMin(wanted.y(), area.top() + area.height() - label.height()));
    return QPoint(x, y);
}

QSize clearLabelSize(const QString& text)
{
    // Each character is allowed 30 pixels plus 20 in all: "abc" gives 110x38.
    return QSize(text.size() * 30 + 20, 38);
}

QPoint clearLabelPosition(int x, int y, QSize label)
{
    // The top is y-43, so the label's bottom row (top+37) lies 6 pixels above y.
    return QPoint(x - label.width() / 2, y - (label.height() - 1) - 6);
}

ViewTarget chooseView(bool compareVisible, bool stillVisible, bool liveExists)
{
    // Compare wins over a still picture, and a still picture wins over the live view.
    if (compareVisible)
        return ViewTarget::Compare;
    if (stillVisible)
        return ViewTarget::Still;
    return liveExists ? ViewTarget::Live : ViewTarget::None;
}

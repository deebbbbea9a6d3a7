#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QString;

// The pop-up pages the main window sizes and places over itself.
enum class PopupPage { Menu, Settings, DelayCap, TimerCap, BBClr, About, FaultDetect, Mark, Slider };

// Page placement on a window of W x H, in integer arithmetic truncating toward zero. point is
// where the tool bar asks for the page (the middle of the pressed button at the bar's top edge);
// barY is the tool bar's top. Given the page's minimum (its layout's minimumSizeHint), a page
// that the formulas would squeeze below it grows to it, keeping its anchor, and the grown page is
// kept on the window (above the tool bar for the pages that stand on it): on small screens the
// formulas alone leave controls under the tool bar or on top of each other.
QRect popupGeometry(PopupPage page, int W, int H, QPoint point, int barY, QSize minimum = QSize());
QRect toolBarGeometry(int W, int H);
QRect scanOverlayGeometry(int W, int H);
// The gallery: along the window's right edge from the top down to the tool bar, as wide as the
// bar's right-hand group. Its right edge stays on the window's whenever its width changes (the
// bar's groups widen while a still picture hides the live-only buttons).
QRect galleryGeometry(int W, int barY, int galleryWidth);
// The compare page's side margins: a tenth of the width, or more where the gallery, which stands
// at the right edge galleryWidth wide, would otherwise cover the right-hand cells.
int compareMarginX(int W, int galleryWidth);
// The message label of the given size: centred across, below the middle, but always inside
// tipLabelArea, the room the label has: the window less a margin, above the tool bar.
QPoint tipLabelPosition(int W, int H, QSize label);
QRect tipLabelArea(int W, int H);
// The hold-to-clear hint: a size for its text, and a place centred on x just above y.
QSize clearLabelSize(const QString& text);
QPoint clearLabelPosition(int x, int y, QSize label);

// Which view the annotation and view commands reach: the compare page when it is up, else a
// still picture when one is up, else the live view.
enum class ViewTarget { None, Compare, Still, Live };
ViewTarget chooseView(bool compareVisible, bool stillVisible, bool liveExists);

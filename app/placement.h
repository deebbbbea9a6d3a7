#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QString;

// The pop-up pages the main window sizes and places over itself.
enum class PopupPage { Menu, Settings, DelayCap, TimerCap, BBClr, About, FaultDetect, Mark, Slider };

// Page placement on a window of W x H, in integer arithmetic truncating toward zero. point is
// where the tool bar asks for the page (the middle of the pressed button at the bar's top edge);
// barY is the tool bar's top.
QRect popupGeometry(PopupPage page, int W, int H, QPoint point, int barY);
QRect toolBarGeometry(int W, int H);
QRect scanOverlayGeometry(int W, int H);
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

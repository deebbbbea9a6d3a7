#pragma once

class QWidget;

// What the compare page and the main window need of a view they link: the flag that lets it
// report its changes, a quarter turn, and applying a linked view's change. Both GL views and
// the live view (a plain widget whose picture may be painted without GL) implement it; each
// also has the signal valueChanged(float, float, float, float) with the same meaning.
class LinkedView {
public:
    virtual ~LinkedView() = default;

    // While false the view reports none of its changes; the compare page links views by setting it.
    bool m_sync = false;

    virtual void onRotate() = 0;
    virtual void handleValueChanged(float x, float y, float angle, float ratio) = 0;
};

// The linked-view side of a widget placed in a compare cell, or null.
LinkedView* linkedView(QWidget* widget);

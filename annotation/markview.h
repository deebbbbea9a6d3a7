#pragma once

// What a mark model needs of the view it lies on, beyond being its Qt parent: somewhere to report
// a pan or zoom the pointer made, so that linked views follow. The view implements it, so the
// model never needs the view's own header. GUI thread only.
class MarkView {
public:
    virtual ~MarkView() = default;
    // A change (a delta): pan to add, degrees to add, zoom factor to multiply.
    virtual void reportViewChange(float x, float y, float angle, float ratio) = 0;
};

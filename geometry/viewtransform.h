#pragma once

// Pan, zoom and rotation of a view's picture quad.
struct ViewTransform {
    float ratio = 1.0f;      // zoom, held within 0.1 to 20
    float baseAngle = 0.0f;  // the angle a reset returns to, degrees
    float angle = 0.0f;      // degrees, applied as a rotation about z
    float pinchScale = 1.0f; // distance ratio of the running two-finger gesture
    float panX = 0.0f;       // normalised device units, x to the right
    float panY = 0.0f;       // normalised device units, y upwards
};

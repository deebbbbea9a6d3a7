#pragma once

#include <QtGlobal>

// Three planes of one picture as the live view draws them. Does not own the planes. Each chroma
// plane is (width + 1) / 2 values wide and (height + 1) / 2 rows high (height rows for 4:2:2
// rows), as in the usual 4:2:0 layout of odd sizes; a line size is at least the plane's width.
struct YuvFrame {
    int width = 0;
    int height = 0;
    quint8* dataY = nullptr;
    quint8* dataU = nullptr; // bound as "textureU"
    quint8* dataV = nullptr; // bound as "textureV"
    uint linesizeY = 0;
    uint linesizeU = 0;
    uint linesizeV = 0;
};

inline bool operator==(const YuvFrame& a, const YuvFrame& b)
{
    return a.width == b.width && a.height == b.height && a.dataY == b.dataY && a.dataU == b.dataU
        && a.dataV == b.dataV && a.linesizeY == b.linesizeY && a.linesizeU == b.linesizeU
        && a.linesizeV == b.linesizeV;
}
inline bool operator!=(const YuvFrame& a, const YuvFrame& b) { return !(a == b); }

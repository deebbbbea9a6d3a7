/* A camera library with every entry point that reports each call to the test executable through
 * recordcam_record, which the executable exports, and answers with numbers that tell the call
 * apart. Loaded as libRezeruDud.so from the test's own folder. Two cameras, 3 and 2 resolutions,
 * two microphones; no frames are delivered. */

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>

#if defined(_WIN32)
/* On Windows the entry points are marked for DLL export; elsewhere they keep default visibility,
   so the loader can find them even when the library is built with hidden symbols. */
#define RECORDCAM_EXPORT __declspec(dllexport)
#else
#define RECORDCAM_EXPORT __attribute__((visibility("default")))
#endif

/* Declared but never defined here: the symbol is resolved from the loading executable, so the
   library only loads into a program that exports recordcam_record, as the test does. */
extern void recordcam_record(const char* call);

/* The format attribute lets the compiler check each record call's arguments against its
   printf-style format string. */
static void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Formats one call as text and hands it to the executable, so every entry point reports itself
   with the exact argument values it got. */
static void record(const char* format, ...)
{
    /* vsnprintf truncates any longer text to 255 bytes and always ends it with a terminator, so an
       overlong call text is cut short rather than overrunning the buffer. */
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    recordcam_record(text);
}

typedef void (*VideoFrameCallback)(unsigned char* data, int width, int height, int size);
typedef void (*VideoArrivalCallback)(void);

RECORDCAM_EXPORT int fnInit(void) { record("fnInit()"); return 1; }
RECORDCAM_EXPORT int fnGetCameraCount(void) { record("fnGetCameraCount()"); return 2; }
/* The resolution argument is recorded as given, which lets the test see that the program opens
   each camera at index 0. */
RECORDCAM_EXPORT int fnOpenCamera(int c, int r) { record("fnOpenCamera(%d,%d)", c, r); return 1; }
RECORDCAM_EXPORT int fnCloseCamera(int c) { record("fnCloseCamera(%d)", c); return 1; }

RECORDCAM_EXPORT const char* fnGetDevName(int c)
{
    record("fnGetDevName(%d)", c);
    /* 展台甲 and 展台乙 in UTF-8. */
    return c == 0 ? "\xe5\xb1\x95\xe5\x8f\xb0\xe7\x94\xb2" : "\xe5\xb1\x95\xe5\x8f\xb0\xe4\xb9\x99";
}

RECORDCAM_EXPORT int fnSetVideoCB(int c, VideoFrameCallback cb)
{
    record("fnSetVideoCB(%d,%s)", c, cb ? "cb" : "null");
    return 1;
}

RECORDCAM_EXPORT int fnGetVideoBuffer(int w) { record("fnGetVideoBuffer(%d)", w); return 0; }
RECORDCAM_EXPORT int fnGetVideoBufferSize(int w) { record("fnGetVideoBufferSize(%d)", w); return 0; }
/* Camera 0 reports three resolutions and any other camera two; the test's resolution lists depend
   on these counts. */
RECORDCAM_EXPORT int fnGetResCount(int c) { record("fnGetResCount(%d)", c); return c == 0 ? 3 : 2; }

RECORDCAM_EXPORT int fnGetResWidth(int c, int i)
{
    record("fnGetResWidth(%d,%d)", c, i);
    /* The thousands digit tells the camera and the units the index: camera 1, index 0 gives 2000,
       and with the matching height of 200 the page shows "2000x200". */
    return 1000 * (c + 1) + i;
}

RECORDCAM_EXPORT int fnGetResHeight(int c, int i)
{
    record("fnGetResHeight(%d,%d)", c, i);
    return 100 * (c + 1) + i;
}

RECORDCAM_EXPORT int fnSetResolution(int c, int i) { record("fnSetResolution(%d,%d)", c, i); return 1; }
RECORDCAM_EXPORT int fnSetDefaultResolution(int a, int b) { record("fnSetDefaultResolution(%d,%d)", a, b); return 0; }
RECORDCAM_EXPORT int fnMakePDF(const char* a, const char* b) { record("fnMakePDF(%s,%s)", a, b); return 0; }
RECORDCAM_EXPORT int fnShowVideoProp(int c) { record("fnShowVideoProp(%d)", c); return 0; }
RECORDCAM_EXPORT int fnGetMicrophoneCount(void) { record("fnGetMicrophoneCount()"); return 2; }

RECORDCAM_EXPORT const char* fnGetMicrophoneName(int i)
{
    record("fnGetMicrophoneName(%d)", i);
    return i == 0 ? "Mic (USB Audio)" : "Line In";
}

RECORDCAM_EXPORT int fnGetCameraProp(int c, int* min, int* max, int* value, bool* flag, int p)
{
    /* Only the camera and property are recorded; the outputs are fixed, and camera 0's value of 40
       reappears in the test as fnSetCameraProp(0,40,7,0). */
    record("fnGetCameraProp(%d,%d)", c, p);
    *min = 0;
    *max = 255;
    *value = 40 + c;
    *flag = true;
    return 1;
}

RECORDCAM_EXPORT int fnSetCameraProp(int c, int v, int p, bool f)
{
    record("fnSetCameraProp(%d,%d,%d,%d)", c, v, p, f ? 1 : 0);
    return 1;
}

/* property*1000 + camera*100, plus 1 for the minimum, 90 for the maximum, 40 for the default and
 * 50 for the current value: camera 0's brightness runs from 1001 to 1090 and stands at 1050. */
RECORDCAM_EXPORT int fnGetVideoProcAmp(int c, int p, int q)
{
    record("fnGetVideoProcAmp(%d,%d,%d)", c, p, q);
    const int base = p * 1000 + c * 100;
    /* Queries 1, 2, 4 and 5 are answered and anything else gives -1. For example, contrast (2) on
       camera 0 with query 4 gives 2000 + 40 = 2040. */
    switch (q) {
    case 1: return base + 1;
    case 2: return base + 90;
    case 4: return base + 40;
    case 5: return base + 50;
    default: return -1;
    }
}

RECORDCAM_EXPORT int fnSetVideoProcAmp(int c, int p, int v, int f)
{
    record("fnSetVideoProcAmp(%d,%d,%d,%d)", c, p, v, f);
    return 1;
}

RECORDCAM_EXPORT int fnSetVideoArrivalCB(int c, VideoArrivalCallback cb)
{
    record("fnSetVideoArrivalCB(%d,%s)", c, cb ? "cb" : "null");
    return 1;
}

RECORDCAM_EXPORT bool fnLoadBarcodeLib(void) { record("fnLoadBarcodeLib()"); return true; }

RECORDCAM_EXPORT const char* fnReadBarcodeEx(const unsigned char* g, int w, int h)
{
    /* Only the size is recorded, because the pixel data is never read. */
    record("fnReadBarcodeEx(%d,%d)", w, h);
    (void)g;
    return "";
}

RECORDCAM_EXPORT void fnFreeBarcodeLib(void) { record("fnFreeBarcodeLib()"); }

RECORDCAM_EXPORT int fnSetDefaultColorSpace(int c, int s)
{
    record("fnSetDefaultColorSpace(%d,%d)", c, s);
    return 1;
}

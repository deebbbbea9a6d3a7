/* A camera library that has only some of the entry points, for the wrapper's tests. It is
 * loaded as libRezeruDud.so from the test's own folder. Every call is reported to the test
 * executable through partialcam_record, which the executable exports. Plain C, so that
 * nothing keeps the library mapped after it is unloaded. */

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>

#if defined(_WIN32)
#define PARTIALCAM_EXPORT __declspec(dllexport)
#else
#define PARTIALCAM_EXPORT __attribute__((visibility("default")))
#endif

extern void partialcam_record(const char* call);

static void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void record(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    partialcam_record(text);
}

typedef void (*VideoFrameCallback)(unsigned char* data, int width, int height, int size);

PARTIALCAM_EXPORT int fnInit(void)
{
    record("fnInit()");
    return 1;
}

PARTIALCAM_EXPORT int fnGetCameraCount(void)
{
    record("fnGetCameraCount()");
    return 2;
}

PARTIALCAM_EXPORT const char* fnGetDevName(int camera)
{
    record("fnGetDevName(%d)", camera);
    /* 文档摄像头 in UTF-8; camera 1 has no name. */
    return camera == 0 ? "\xe6\x96\x87\xe6\xa1\xa3\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4" : NULL;
}

PARTIALCAM_EXPORT int fnSetVideoCB(int camera, VideoFrameCallback cb)
{
    record("fnSetVideoCB(%d)", camera);
    /* One small frame at once, so the test sees that the callback arrived intact. */
    unsigned char pixels[2 * 1 * 3] = {1, 2, 3, 4, 5, 6};
    if (cb)
        cb(pixels, 2, 1, (int)sizeof pixels);
    return 0;
}

PARTIALCAM_EXPORT int fnGetResCount(int camera)
{
    record("fnGetResCount(%d)", camera);
    return camera == 0 ? 3 : 1;
}

PARTIALCAM_EXPORT int fnGetResWidth(int camera, int index)
{
    record("fnGetResWidth(%d,%d)", camera, index);
    return 1000 * (camera + 1) + index;
}

PARTIALCAM_EXPORT int fnGetResHeight(int camera, int index)
{
    record("fnGetResHeight(%d,%d)", camera, index);
    return 100 * (camera + 1) + index;
}

PARTIALCAM_EXPORT int fnSetResolution(int camera, int index)
{
    record("fnSetResolution(%d,%d)", camera, index);
    return -1;
}

PARTIALCAM_EXPORT int fnMakePDF(const char* a, const char* b)
{
    record("fnMakePDF(%s,%s)", a, b);
    return -1;
}

PARTIALCAM_EXPORT int fnSetCameraProp(int camera, int value, int property, bool flag)
{
    record("fnSetCameraProp(%d,%d,%d,%d)", camera, value, property, flag ? 1 : 0);
    return -1;
}

PARTIALCAM_EXPORT int fnGetVideoProcAmp(int camera, int property, int query)
{
    record("fnGetVideoProcAmp(%d,%d,%d)", camera, property, query);
    return camera * 100 + property * 10 + query;
}

PARTIALCAM_EXPORT int fnSetVideoProcAmp(int camera, int property, int value, int flags)
{
    record("fnSetVideoProcAmp(%d,%d,%d,%d)", camera, property, value, flags);
    return 7;
}

PARTIALCAM_EXPORT const char* fnReadBarcodeEx(const unsigned char* gray, int width, int height)
{
    record("fnReadBarcodeEx(%d,%d,%d)", gray ? gray[0] : -1, width, height);
    return width > 0 ? "https://example.com/code?x=1" : NULL;
}

PARTIALCAM_EXPORT void fnFreeBarcodeLib(void)
{
    record("fnFreeBarcodeLib()");
}

/* Near misses of missing names: names are looked up exactly, so these are never called. */
PARTIALCAM_EXPORT bool fnloadbarcodelib(void)
{
    record("fnloadbarcodelib()");
    return true;
}

PARTIALCAM_EXPORT int fnOpenCameraEx(int camera, int reserved)
{
    record("fnOpenCameraEx(%d,%d)", camera, reserved);
    return 0;
}

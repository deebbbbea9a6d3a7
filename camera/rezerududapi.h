#pragma once

// The camera library's C interface as the program calls it. The library is loaded at run time,
// so these are only types; the simulated library in platform/camlib implements the same names.

#include <cstdint>

extern "C" {

// pixels: width*height packed 24-bit pixels, blue-green-red in memory, rows bottom-up,
// valid only during the call. size: the buffer's size in bytes.
typedef void (*VideoFrameCallback)(unsigned char* data, int width, int height, int size);
typedef void (*VideoArrivalCallback)();

typedef int (*FnInit)();
typedef int (*FnGetCameraCount)();
typedef int (*FnOpenCamera)(int camera, int reserved);
typedef int (*FnCloseCamera)(int camera);
typedef const char* (*FnGetDevName)(int camera);
typedef int (*FnSetVideoCB)(int camera, VideoFrameCallback cb);
typedef int (*FnGetVideoBuffer)(int word);
typedef int (*FnGetVideoBufferSize)(int word);
typedef int (*FnGetResCount)(int camera);
typedef int (*FnGetResWidth)(int camera, int index);
typedef int (*FnGetResHeight)(int camera, int index);
typedef int (*FnSetResolution)(int camera, int index);
typedef int (*FnSetDefaultResolution)(int a, int b);
typedef int (*FnMakePDF)(const char* a, const char* b);
typedef int (*FnShowVideoProp)(int camera);
typedef int (*FnGetMicrophoneCount)();
typedef const char* (*FnGetMicrophoneName)(int index);
typedef int (*FnGetCameraProp)(int camera, int* min, int* max, int* value, bool* flag, int property);
typedef int (*FnSetCameraProp)(int camera, int value, int property, bool flag);
typedef int (*FnGetVideoProcAmp)(int camera, int property, int query);
typedef int (*FnSetVideoProcAmp)(int camera, int property, int value, int flags);
typedef int (*FnSetVideoArrivalCB)(int camera, VideoArrivalCallback cb);
typedef bool (*FnLoadBarcodeLib)();
// gray: width*height bytes, rows top to bottom, packed. The text stays valid until the calling
// thread's next call of this entry point.
typedef const char* (*FnReadBarcodeEx)(const unsigned char* gray, int width, int height);
typedef void (*FnFreeBarcodeLib)();
typedef int (*FnSetDefaultColorSpace)(int camera, int colorSpace);

} // extern "C"

enum VideoProcAmpProperty { VideoProcAmp_Brightness = 1, VideoProcAmp_Contrast = 2, VideoProcAmp_Mode = 5 };
enum VideoProcAmpQuery { VideoProcAmp_Min = 1, VideoProcAmp_Max = 2, VideoProcAmp_Default = 4, VideoProcAmp_Current = 5 };
enum CameraControlProperty { CameraControl_Focus = 7 };

// The 26 entry points, in the order they are looked up.
struct RezeruDudApi {
    FnInit fnInit = nullptr;
    FnGetCameraCount fnGetCameraCount = nullptr;
    FnOpenCamera fnOpenCamera = nullptr;
    FnCloseCamera fnCloseCamera = nullptr;
    FnGetDevName fnGetDevName = nullptr;
    FnSetVideoCB fnSetVideoCB = nullptr;
    FnGetVideoBuffer fnGetVideoBuffer = nullptr;
    FnGetVideoBufferSize fnGetVideoBufferSize = nullptr;
    FnGetResCount fnGetResCount = nullptr;
    FnGetResWidth fnGetResWidth = nullptr;
    FnGetResHeight fnGetResHeight = nullptr;
    FnSetResolution fnSetResolution = nullptr;
    FnSetDefaultResolution fnSetDefaultResolution = nullptr;
    FnMakePDF fnMakePDF = nullptr;
    FnShowVideoProp fnShowVideoProp = nullptr;
    FnGetMicrophoneCount fnGetMicrophoneCount = nullptr;
    FnGetMicrophoneName fnGetMicrophoneName = nullptr;
    FnGetCameraProp fnGetCameraProp = nullptr;
    FnSetCameraProp fnSetCameraProp = nullptr;
    FnGetVideoProcAmp fnGetVideoProcAmp = nullptr;
    FnSetVideoProcAmp fnSetVideoProcAmp = nullptr;
    FnSetVideoArrivalCB fnSetVideoArrivalCB = nullptr;
    FnLoadBarcodeLib fnLoadBarcodeLib = nullptr;
    FnReadBarcodeEx fnReadBarcodeEx = nullptr;
    FnFreeBarcodeLib fnFreeBarcodeLib = nullptr;
    FnSetDefaultColorSpace fnSetDefaultColorSpace = nullptr;
};

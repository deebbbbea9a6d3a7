#pragma once

#include "camera/rezerududapi.h"

#include <string>

class QLibrary;
class QString;

// The program's one door to the camera library: loads it from the program's folder, looks up
// its entry points and gives one member per entry point. A missing entry point is never
// called; its member returns a neutral value instead (0, false, empty text or nothing).
// init and unload belong to one thread (the GUI thread); the other members may be called from
// any thread, and unload waits for calls still running on other threads.
class CCamWrap {
public:
    CCamWrap();
    // Forgets the handle without unloading: the owner unloads explicitly at shut-down.
    ~CCamWrap();
    CCamWrap(const CCamWrap&) = delete;
    CCamWrap& operator=(const CCamWrap&) = delete;

    // Loads the library beside the executable and looks up the entry points. The text is
    // not used. Returns true also when no library was found: the program runs without camera.
    bool init(std::string unused);
    // Frees the library (when loaded) and forgets every entry point.
    void unload();
    bool isLoaded() const { return m_module != nullptr; }
    // Why the library file at path cannot be loaded safely, or an empty text when it can: the
    // system loader maps the parts the file's headers describe, and touching a part that lies
    // beyond the end of a truncated file kills the process (SIGBUS) instead of failing the load.
    static QString libraryFileProblem(const QString& path);

    void init_camera();
    int getCameraCount();
    void openCamera(int camera, int reserved);
    void closeCamera(int camera);
    std::string getDevName(int camera);
    void setVideoCB(int camera, VideoFrameCallback cb);
    int getVideoBuffer(int word);
    int getVideoBufferSize(int word);
    int getResCount(int camera);
    int getResWidth(int camera, int index);
    int getResHeight(int camera, int index);
    void setResolution(int camera, int index);
    void setDefaultResolution(int a, int b);
    void makePDF(std::string a, std::string b);
    void showVideoProp(int camera);
    int getMicrophoneCount();
    std::string getMicrophoneName(int index);
    int getCameraProp(int camera, int* min, int* max, int* value, bool* flag, int property);
    void setCameraProp(int camera, int value, int property, bool flag);
    int getVideoProcAmp(int camera, int property, int query);
    int setVideoProcAmp(int camera, int property, int value, int flags);
    void setVideoArrivalCB(int camera, VideoArrivalCallback cb);
    bool loadBarcodeLib();
    std::string readBarcodeEx(const unsigned char* gray, int width, int height);
    void freeBarcodeLib();
    void setDefaultColorSpace(int camera, int colorSpace);

private:
    QLibrary* m_module = nullptr;
};

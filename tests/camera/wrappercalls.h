/*
 * Lists each CCamWrap member beside the entry-point name it stands for and the value it must give
 * when that entry point is missing, so the wrapper tests share one table. Each row's WrapperCall
 * invokes the member on a given wrapper and packs its result into a QVariant, which the tests
 * compare with the row's fallback. The tests with the partial library keep only the rows whose
 * entry that library lacks. The test without a library runs every row, and the unload test runs
 * them all after unloading.
 */
#pragma once

// Every wrapper member with the value it gives when its entry point is missing, shared by the
// wrapper tests with and without a library.

#include "camera/ccamwrap.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// One call of a wrapper member; its result (or a list of result and out-values) as a QVariant,
// an invalid QVariant for members that return nothing.
struct WrapperCall {
    // Returning a QVariant lets void members, plain values and lists of out-values all be compared
    // the same way with QCOMPARE.
    std::function<QVariant(CCamWrap&)> run;
};
// Needed to use WrapperCall as a test data column with QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(WrapperCall)

struct WrapperRow {
    // Exported name the member corresponds to; it serves as the data row's name and is matched
    // against the names a test library exports.
    const char* entry;
    WrapperCall call;
    QVariant fallback;
};

// Callbacks that do nothing, so the setter rows hand the wrapper a real function.
inline void frameSink(unsigned char*, int, int, int) {}
inline void arrivalSink() {}

// An empty string becomes an empty QByteArray, which compares equal to the QByteArray() fallbacks.
inline QVariant text(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

inline const QVector<WrapperRow>& wrapperRows()
{
    // Static, so the lambdas below can use it without capturing, and the pointer stays valid
    // whenever a row runs.
    static const unsigned char gray[4] = {9, 8, 7, 6};
    // Built once on first use and returned by reference to every test.
    static const QVector<WrapperRow> rows = {
        {"fnInit", {[](CCamWrap& w) { w.init_camera(); return QVariant(); }}, QVariant()},
        {"fnGetCameraCount", {[](CCamWrap& w) { return QVariant(w.getCameraCount()); }}, 0},
        {"fnOpenCamera", {[](CCamWrap& w) { w.openCamera(0, 0); return QVariant(); }}, QVariant()},
        {"fnCloseCamera", {[](CCamWrap& w) { w.closeCamera(0); return QVariant(); }}, QVariant()},
        {"fnGetDevName", {[](CCamWrap& w) { return text(w.getDevName(0)); }}, QByteArray()},
        {"fnSetVideoCB", {[](CCamWrap& w) { w.setVideoCB(0, &frameSink); return QVariant(); }},
         QVariant()},
        {"fnGetVideoBuffer", {[](CCamWrap& w) { return QVariant(w.getVideoBuffer(5)); }}, 0},
        {"fnGetVideoBufferSize", {[](CCamWrap& w) { return QVariant(w.getVideoBufferSize(5)); }},
         0},
        {"fnGetResCount", {[](CCamWrap& w) { return QVariant(w.getResCount(0)); }}, 0},
        {"fnGetResWidth", {[](CCamWrap& w) { return QVariant(w.getResWidth(0, 1)); }}, 0},
        {"fnGetResHeight", {[](CCamWrap& w) { return QVariant(w.getResHeight(0, 1)); }}, 0},
        {"fnSetResolution", {[](CCamWrap& w) { w.setResolution(0, 1); return QVariant(); }},
         QVariant()},
        {"fnSetDefaultResolution",
         {[](CCamWrap& w) { w.setDefaultResolution(1, 2); return QVariant(); }}, QVariant()},
        {"fnMakePDF", {[](CCamWrap& w) { w.makePDF("a.jpg", "b.pdf"); return QVariant(); }},
         QVariant()},
        {"fnShowVideoProp", {[](CCamWrap& w) { w.showVideoProp(0); return QVariant(); }},
         QVariant()},
        {"fnGetMicrophoneCount", {[](CCamWrap& w) { return QVariant(w.getMicrophoneCount()); }},
         0},
        {"fnGetMicrophoneName", {[](CCamWrap& w) { return text(w.getMicrophoneName(0)); }},
         QByteArray()},
        // Out-values start as sentinels; a missing entry point leaves them untouched.
        {"fnGetCameraProp",
         {[](CCamWrap& w) {
             // Sentinels: the fallback expects them back unchanged, with result 0 and flag still
             // true.
             int min = -11, max = -12, value = -13;
             bool flag = true;
             const int result = w.getCameraProp(0, &min, &max, &value, &flag, CameraControl_Focus);
             return QVariant(QVariantList{result, min, max, value, flag});
         }},
         QVariantList{0, -11, -12, -13, true}},
        {"fnSetCameraProp",
         {[](CCamWrap& w) { w.setCameraProp(0, 40, CameraControl_Focus, true); return QVariant(); }},
         QVariant()},
        {"fnGetVideoProcAmp",
         {[](CCamWrap& w) {
             return QVariant(w.getVideoProcAmp(0, VideoProcAmp_Brightness, VideoProcAmp_Current));
         }},
         0},
        {"fnSetVideoProcAmp",
         {[](CCamWrap& w) { return QVariant(w.setVideoProcAmp(0, VideoProcAmp_Contrast, 33, 0)); }},
         0},
        {"fnSetVideoArrivalCB",
         {[](CCamWrap& w) { w.setVideoArrivalCB(0, &arrivalSink); return QVariant(); }},
         QVariant()},
        {"fnLoadBarcodeLib", {[](CCamWrap& w) { return QVariant(w.loadBarcodeLib()); }}, false},
        {"fnReadBarcodeEx", {[](CCamWrap& w) { return text(w.readBarcodeEx(gray, 2, 2)); }},
         QByteArray()},
        {"fnFreeBarcodeLib", {[](CCamWrap& w) { w.freeBarcodeLib(); return QVariant(); }},
         QVariant()},
        {"fnSetDefaultColorSpace",
         {[](CCamWrap& w) { w.setDefaultColorSpace(0, 1); return QVariant(); }}, QVariant()},
    };
    return rows;
}

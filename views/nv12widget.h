#pragma once

#include <QFile>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QString>
#include <QTimer>

#include <vector>

// An NV12 frame (a full-size Y plane, then a half-size plane of interleaved U and V) drawn over
// the whole widget, or a raw NV12 file played at a frame rate.
class Nv12Widget : public QOpenGLWidget, public QOpenGLFunctions {
    Q_OBJECT
public:
    explicit Nv12Widget(QWidget* parent = nullptr);
    ~Nv12Widget() override;

    // Forgets the frame without repainting.
    void resetFrame();
    bool isPlaying() const { return m_timer.isActive(); }

signals:
    void playFinsh();

public slots:
    void clear();
    void setFrameSize(int width, int height);
    void updateTextures(quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV);
    void updateFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV);
    void read();
    // Needs a frame size set before and a frame rate above 0; does nothing otherwise.
    void play(QString fileName, int frameRate);
    void stop();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct Frame {
        int width = 0;
        int height = 0;
        quint8* y = nullptr;
        quint8* uv = nullptr;
        uint linesizeY = 0;
        uint linesizeUV = 0;
    };
    void clearToWindowColour();

    Frame m_frame;
    QOpenGLBuffer m_vbo;
    QOpenGLShaderProgram m_program;
    GLuint m_textureY = 0;
    GLuint m_textureUV = 0;
    QFile m_file;
    QTimer m_timer;
    // The frame buffer of a file being played, and the frame size it was made for: a later
    // setFrameSize or clear must not change how much a read writes into it.
    std::vector<quint8> m_buffer;
    int m_playWidth = 0;
    int m_playHeight = 0;
};

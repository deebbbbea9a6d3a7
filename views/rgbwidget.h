#pragma once

#include <QFile>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QString>
#include <QTimer>

// A packed RGB (type 1) or RGBA (type 2) frame drawn over the whole widget. Without a frame it
// shows the palette's window colour.
class RgbWidget : public QOpenGLWidget, public QOpenGLFunctions {
    Q_OBJECT
public:
    explicit RgbWidget(QWidget* parent = nullptr);
    ~RgbWidget() override;

    // Forgets the frame without repainting.
    void resetFrame();

signals:
    void playFinsh();

public slots:
    void clear();
    void setFrameSize(int width, int height);
    // The pixels must stay valid while they are shown.
    void updateTextures(quint8* dataRGB, int type);
    // dataRGB holds packed rows.
    void updateFrame(int width, int height, quint8* dataRGB, int type);
    void read();
    // Keeps the picture for as long as it is shown.
    void setImage(QImage image);
    void play(QString fileName, int frameRate);
    void stop();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void clearToWindowColour();

    int m_width = 0;
    int m_height = 0;
    quint8* m_data = nullptr;
    int m_type = 0;
    // Frames handed in are packed; a picture's rows are padded to 4 bytes.
    int m_rowAlignment = 1;
    QOpenGLBuffer m_vbo;
    QOpenGLShaderProgram m_program;
    GLuint m_texture = 0;
    GLint m_samplerLocation = -1;
    QTimer m_timer;
    QFile m_file;
    QImage m_image;
    QString m_vertexSource;
    QString m_fragmentSource;
};

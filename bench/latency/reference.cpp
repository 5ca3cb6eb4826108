// latency_reference: the bare reference the latency benchmark holds the program
// against. A window of the main window's size and place paints a prepared picture
// where the live picture would be; a click opens a borderless window as high as the
// screen and 4/3 as wide that paints an already prepared picture of its size; Enter
// closes it and gives the main window the focus again; File > Save to JPG asks for a
// name in a file dialog as the program's does and writes that picture there (JPEG,
// quality 45) under a temporary name, flushed to the disk and renamed. Nothing else.
#include <QApplication>
#include <QFileDialog>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

namespace {

// A textured picture (noise over a gradient), so that every row has many colours.
QImage preparedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27);
            const int v = 96 + (x * 64) / width + (y * 32) / height + noise;
            row[x] = qRgb(v, v + 8, v - 8);
        }
    }
    return image;
}

void focusNow(QWidget* window) {
    window->activateWindow();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
}

class View : public QWidget {
public:
    View(const QImage& picture, QWidget* main)
        : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          picture_(picture), main_(main) {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(QStringLiteral("reference view"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, picture_);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            close();
            focusNow(main_);
        }
    }

private:
    const QImage& picture_;
    QWidget* main_;
};

class Main : public QWidget {
public:
    Main() : live_(preparedPicture(640, 480)) {
        setWindowTitle(QStringLiteral("reference"));
        setFixedSize(640, 548);
        move(365, 89);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const int h = screen.height();
        view_ = preparedPicture(4 * h / 3, h);
        auto* menus = new QMenuBar(this);
        menus->setGeometry(0, 0, 640, 22);
        QMenu* file = menus->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("Save to &JPG"), this, [this] { saveView(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.drawImage(0, 48, live_);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        auto* view = new View(view_, this);
        const int h = screen.height(), w = 4 * h / 3;
        view->setGeometry(std::max(0, (screen.width() - w) / 2), 0, w, h);
        view->show();
    }

private:
    void saveView() {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters({QStringLiteral("JPG/JPEG(*.jpg)"),
                               QStringLiteral("Max. Size of JPG/JPEG(*.jpg)"),
                               QStringLiteral("Measure Result of JPG/JPEG(*.jpg)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        QSaveFile out(dialog.selectedFiles().first());
        if (!out.open(QIODevice::WriteOnly))
            return;
        QImageWriter writer(&out, "jpg");
        writer.setQuality(45);
        if (writer.write(view_))
            out.commit(); // flushed to the disk, then renamed
    }

    QImage live_;
    QImage view_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Main main;
    main.show();
    return app.exec();
}

// The baseline of the start-up bench: a bare Qt Widgets program that shows
// one window and quits once it is exposed, printing the same mark.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(720, 600);
    window.show();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&]() {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            std::printf("mark exposed %.3f\n", double(t.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    poll.start();
    return app.exec();
}

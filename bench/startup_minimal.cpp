// The yardstick for the start-up clock: the least a Qt Widgets program does to show an empty
// window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(620, 448);
    window.show();
    return app.exec();
}

// The baseline of the start-up measurement: the least a Qt Widgets program does
// to show a window of the main window's size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Form1");
    window.move(244, 84);
    window.resize(500, 480);
    window.show();
    return app.exec();
}

// The baseline of the start-up measurement: the least a Qt Widgets program does
// to show a window of the main window's size.
//   dprbackup_bare_window          an empty window
//   dprbackup_bare_window --label  the same with one label of Japanese text, which
//                                  shows what drawing the first text costs
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Form1");
    window.move(244, 84);
    window.resize(500, 480);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        window.setCentralWidget(new QLabel(QString::fromUtf8("保存先 : [同じディレクトリ内]")));
    window.show();
    return app.exec();
}

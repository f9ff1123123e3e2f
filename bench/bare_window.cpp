// The baseline of the start-up measurement: the least a Qt Widgets program does
// to show a window of the main window's size.
//   dprbackup_bare_window          an empty window
//   dprbackup_bare_window --label  the same with one label of Japanese text, which
//                                  shows what drawing the first text costs
//   dprbackup_bare_window --menu   the label and a menu bar with three menus, which
//                                  adds what Qt's menu bar costs (its extension
//                                  icon loads the image-format plugins)
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Form1");
    window.move(244, 84);
    window.resize(500, 480);
    const bool menu = argc > 1 && std::strcmp(argv[1], "--menu") == 0;
    if (menu || (argc > 1 && std::strcmp(argv[1], "--label") == 0))
        window.setCentralWidget(new QLabel(QString::fromUtf8("保存先 : [同じディレクトリ内]")));
    if (menu) {
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.menuBar()->addMenu(QStringLiteral("&Else"));
        window.menuBar()->addMenu(QStringLiteral("&Help"));
    }
    window.show();
    return app.exec();
}

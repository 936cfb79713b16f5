#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt switches the C library to the user's locale; number text never goes through it.
    std::setlocale(LC_NUMERIC, "C");

    QMainWindow window;
    window.setObjectName("TFQVVeskMarqDetFrm");
    window.setWindowTitle("Dravik");
    window.resize(640, 480);
    window.show();
    return app.exec();
}

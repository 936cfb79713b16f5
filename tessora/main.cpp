#include "NeutralFloat.h"

#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt switches the C library to the user's locale; number text never goes through it.
    std::setlocale(LC_NUMERIC, "C");
    SaveSystemSeparators();
    RestoreSystemSeparators();

    QMainWindow window;
    window.setObjectName("TLabelCutJobGui");
    window.setWindowTitle("Tessora");
    window.resize(1024, 720);
    window.show();
    return app.exec();
}

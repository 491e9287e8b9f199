#include "app/ErrorBox.h"
#include "app/FormSet.h"
#include "shell/MdiFrame.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The command line names no document: arguments are ignored.
    guarded([&] {
        FormSet::setUpApplication();
        FormSet::create();
        FrameForm->show();
        app.exec();
    });
    FormSet::destroy();
    return 0;
}

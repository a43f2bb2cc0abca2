#include "app/Quillet.h"
#include "tools/RunningTools.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Quillet *window = nullptr;
    QTimer::singleShot(0, &app, [&window] {
        window = new Quillet;
        window->show();
    });
    const int status = app.exec();
    // A filter run still in progress ends with the process: its tool is
    // stopped and its worker thread is not waited for.
    RunningTools::terminateAll();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

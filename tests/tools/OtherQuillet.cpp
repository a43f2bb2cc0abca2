// Plays a second Quillet process for the tests of what must hold across
// processes:
//   other_quillet hold <folder> work|session
//       takes that lock of the tool folder, prints "held" and keeps it until
//       its standard input closes (or it is killed);
//   other_quillet run <program> <arguments...>
//       starts the program as a filter run starts a tool, on a worker thread,
//       and waits for it.
#include "tools/ToolFolderLock.h"
#include "tools/ToolProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("hold")) {
        ToolFolderLock lock(args[1], args[2] == QLatin1String("work") ? ToolFolderLock::Kind::work
                                                                      : ToolFolderLock::Kind::session);
        if (lock.tryTake() != ToolFolderLock::Outcome::taken)
            return 2;
        std::cout << "held" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == QLatin1String("run")) {
        std::thread worker([&] {
            QProcess tool;
            tool.setProgram(args[1]);
            tool.setArguments(args.mid(2));
            ToolProcess::startAndWait(tool);
        });
        worker.join();
        return 0;
    }
    std::cerr << "usage: other_quillet hold <folder> work|session | run <program> <arguments...>\n";
    return 1;
}

// Quillet's stand-in for cmd.exe, fed command texts and whole scripts. Its
// host does nothing, so no program starts and no file changes, whatever the
// input asks for; what it would have started is checked instead.
#include "ScratchFolder.h"
#include "tools/CommandInterpreter.h"

#include <QFileInfo>
#include <QProcess>

namespace {

class InertHost : public CommandInterpreter::Host {
public:
    ToolProcess::Outcome startProgram(QProcess &process, int) override
    {
        const QFileInfo program(process.program());
        ScratchFolder::check(program.isFile() && program.isExecutable(), "only a program that exists is started");
        return ToolProcess::Outcome::Finished;
    }
    bool startOutputFile(const QString &) override { return true; }
    void appendOutput(const QString &, const QByteArray &) override {}
    std::error_code moveFile(const QString &, const QString &, bool) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    if (size == 0)
        return 0;
    static InertHost host;
    CommandInterpreter interpreter(QDir::currentPath(), 1000, &host);
    // The first byte chooses: the text after "cmd.exe /c", or a script of that name.
    if (data[0] & 1) {
        ScratchFolder::write(QStringLiteral("fuzz.bat"), data + 1, size - 1);
        interpreter.run(QStringLiteral("\"fuzz.bat 1>out.txt 2>&1\""));
    } else {
        interpreter.run(QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    }
    return 0;
}

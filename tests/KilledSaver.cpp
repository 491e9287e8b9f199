// Saves a file as the program does and kills itself with SIGKILL at the given moment of the save:
//   kavel_saver FILE BYTE COUNT MOMENT [named]
// writes COUNT copies of BYTE over FILE, dying at the MOMENT-th system call on the file's folder
// (0: never), with "named" as on a file system without unnamed files. It prints the number of calls
// the save made when it lives to the end.
#include "SystemFaults.h"

#include "common/KavelError.h"
#include "core/SafeWrite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5 && arguments.size() != 6)
        return 2;
    const QString file = arguments[1];
    const QByteArray text(arguments[3].toLongLong(), arguments[2].toLatin1().at(0));
    const QString folder = QFileInfo(file).absolutePath();
    if (const int moment = arguments[4].toInt())
        SystemFaults::killAt(folder, moment);
    else
        SystemFaults::count(folder);
    if (arguments.size() == 6)
        SystemFaults::fail(SystemFaults::Call::UnnamedFile, folder, EOPNOTSUPP);
    try {
        SafeWrite::write(file, {text});
    } catch (const KavelError &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.message()), qPrintable(e.detail()));
        return 1;
    }
    std::printf("%d\n", SystemFaults::calls());
    return 0;
}

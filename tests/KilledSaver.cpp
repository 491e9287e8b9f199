// Saves a file as the program does and kills itself with SIGKILL at the given moment of the save:
//   kavel_saver FOLDER FILE BYTE COUNT MOMENT [named]
// writes COUNT copies of BYTE over FILE, dying at the MOMENT-th system call on files under FOLDER
// (0: never), with "named" as on a file system without unnamed files. It prints the number of calls
// the save made when it lives to the end.
#include "SystemFaults.h"

#include "core/SafeWrite.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6 && arguments.size() != 7)
        return 2;
    const QString folder = arguments[1];
    const QString file = arguments[2];
    const QByteArray text(arguments[4].toLongLong(), arguments[3].toLatin1().at(0));
    if (const int moment = arguments[5].toInt())
        SystemFaults::killAt(folder, moment);
    else
        SystemFaults::count(folder);
    if (arguments.size() == 7)
        SystemFaults::fail(SystemFaults::Call::UnnamedFile, folder, EOPNOTSUPP);
    const SafeWrite::Result result = SafeWrite::write(file, {text});
    if (result.error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(result.error->message()), qPrintable(result.error->detail()));
        return 1;
    }
    std::printf("%d\n", SystemFaults::calls());
    return 0;
}

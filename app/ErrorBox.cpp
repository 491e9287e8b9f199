/*
 * Shows a failure message in a modal critical box over the active window and returns once it is
 * closed.
 */
#include "app/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorBox::text(const QString &message)
{
    // Letters and digits sort above the full stop: "Disk full" gains one, "Stop!" does not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ErrorBox::show(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

/*
 * Builds a modal critical message box over the active window and runs it in its own event loop, so
 * show() returns only once the box is closed.
 */
#include "common/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorBox::text(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ErrorBox::show(const QString &message, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setInformativeText(detail);
    box.exec();
}

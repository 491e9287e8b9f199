/*
 * Tells the user in one message box, beside the window, whether copies of unsaved text can be
 * written. tell() stores the latest reason and shows it at once if there is a window; otherwise it
 * stays pending until setWindow() supplies one. An empty reason means that copying works again,
 * and it selects the text, detail and icon.
 */
#include "app/CopyNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

CopyNotice::CopyNotice(QString stateFolder) : folder(QDir::toNativeSeparators(stateFolder)) {}

CopyNotice::~CopyNotice()
{
    // The window is the box's parent and may have deleted it already; the QPointer is then null
    // and this does nothing.
    delete box;
}

void CopyNotice::setWindow(QWidget *shownOver)
{
    window = shownOver;
    if (pending)
        show();
}

void CopyNotice::tell(const QString &why)
{
    reason = why;
    pending = true;
    if (window)
        show();
}

QString CopyNotice::text(const QString &reason)
{
    return reason.isEmpty() ? QStringLiteral("Unsaved text is being kept again.")
                            : QStringLiteral("Unsaved text is no longer being kept.");
}

QString CopyNotice::detail(const QString &why) const
{
    if (why.isEmpty())
        return QStringLiteral("Its copies are written in %1 again.").arg(folder);
    // Both values go in at once, so a "%2" inside the folder's name is not taken for a
    // placeholder.
    return QStringLiteral("Its copies cannot be written in %1: %2. Until they can, a crash loses what was typed "
                          "since the last copy.").arg(folder, why);
}

void CopyNotice::show()
{
    pending = false;
    if (!box) {
        // Not modal and not activated: typing goes on in the text while it shows.
        box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), {}, QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("CopyNotice"));
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    box->setIcon(reason.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
    box->setText(text(reason));
    box->setInformativeText(detail(reason));
    box->show();
}

#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// Tells the user whether unsaved text is being kept: once when copies of it can no longer be written
// (where, and why), again for another reason, and once they can again. The notice stands beside
// the window without taking the focus from the text typed into, until the user closes it.
class CopyNotice
{
public:
    explicit CopyNotice(QString folder);
    ~CopyNotice();
    CopyNotice(const CopyNotice &) = delete;
    CopyNotice &operator=(const CopyNotice &) = delete;

    // The window it stands over; what was told before there was one shows now.
    void setWindow(QWidget *window);
    // Copies cannot be written for the reason; an empty one: they are written again.
    void tell(const QString &reason);

    static QString text(const QString &reason);
    QString detail(const QString &reason) const;

private:
    void show();

    QString folder;
    QPointer<QWidget> window;
    QPointer<QMessageBox> box;
    QString reason;
    bool pending = false;
};

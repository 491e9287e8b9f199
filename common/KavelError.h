#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception type of the program: a failure with the message the error box shows, and the
// system's reason for it where there is one.
class KavelError : public std::exception
{
public:
    explicit KavelError(QString message, QString detail = {})
        : text(std::move(message)), reason(std::move(detail)), utf8(text.toUtf8())
    {
    }
    const QString &message() const { return text; }
    const QString &detail() const { return reason; }
    const char *what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QString reason;
    QByteArray utf8;
};
